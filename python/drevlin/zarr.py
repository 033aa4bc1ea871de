"""OME-Zarr in and out: the flow of an OME-Zarr image, a plain Zarr array or a TIFF stack, written as
OME-Zarr by any Dask scheduler.

The target is one Zarr group holding two OME-Zarr images (NGFF 0.4), ``X`` and ``Y``, each with one
level ``0``: float32 (pairs, rows, columns), axes t, y, x with the input's units (time in the input's
time unit, else second), a scale that carries the time step between pairs and the input's pixel
spacing, and a translation to the first pair's first frame. Chunks are whole frames along y and x
and the run's chunk of pairs along t, so each task writes its own chunks and no other task's;
compression is Blosc with zstd, which every Zarr reader knows. The root's attribute ``drevlin``
describes the run and each image's ``drevlin`` attribute names its component and the values' unit.

A block of pairs is counted complete only once its X and Y chunks are both stored, by a marker
written after them (``.drevlin-done/K`` beside the images); each chunk file itself is written whole
or not at all. ``resume=True`` computes the blocks without a marker and no other.
"""
import os
import shutil

import dask
import numcodecs
import numpy as np
import zarr as zarr_lib

from . import dask as drevlin_dask
from .sources import open_stack

__all__ = ["flow", "COMPRESSOR", "DONE_FOLDER"]

COMPRESSOR = numcodecs.Blosc(cname="zstd", clevel=3, shuffle=numcodecs.Blosc.SHUFFLE)
DONE_FOLDER = ".drevlin-done"
COMPONENTS = ("X", "Y")
METHODS = {"farneback": drevlin_dask.farneback, "dis": drevlin_dask.dis}


def flow(source, target, method="farneback", *, frames=None, channel=None, z=None, chunk=None,
         pixels=False, resume=False, overwrite=False, client=None, scheduler=None, num_workers=None,
         progress=False, threads=1, **settings):
    """Computes the flow of `source` into the OME-Zarr group `target`; returns a summary dict.

    source      an OME-Zarr image (level 0; t, y and x axes, c and z optional), a plain Zarr array
                (t, y, x) or a TIFF stack; uint8 frames.
    method      "farneback" or "dis"; ``settings`` are that method's keyword arguments of
                drevlin.farneback or drevlin.dis (pyr_scale, levels, ..., or preset).
    frames      (first, last, step) or "FIRST:LAST[:STEP]": frames counted from 0, last included;
                the time step grows by step.
    channel, z  the index taken along the image's c or z axis, when it has more than one position.
    chunk       frames per task (default: the store's own time chunks); memory per task is about
                9 bytes a pixel of the chunk.
    pixels      displacements in pixels instead of the input's length unit.
    resume      finish an interrupted run into the same target: blocks already complete are kept.
    overwrite   replace whatever the target holds.
    client      a dask.distributed Client to run on; else ``scheduler`` ("threads", "processes",
                "synchronous", or None for Dask's current default) with ``num_workers``.
    threads     pairs each task computes side by side (default 1; None for every core).

    The summary: pairs, blocks, computed (blocks computed now), skipped (blocks already complete),
    unit (the values' unit) and time_step.
    """
    if method not in METHODS:
        raise ValueError("method must be 'farneback' or 'dis', not %r" % (method,))
    stack = open_stack(source, frames=frames, channel=channel, z=z, chunk=chunk)
    spacing = None if pixels or stack.spacing is None else stack.spacing
    x, y = METHODS[method](stack.frames, spacing=spacing, threads=threads, **settings)
    unit = "pixel" if spacing is None else (stack.space_unit or "pixel spacing")
    run = _describe_run(source, method, settings, frames, channel, z, stack, pixels, x)
    target = str(target)
    done = _prepare_target(target, run, stack, x, unit, resume, overwrite)
    starts = np.concatenate([[0], np.cumsum(x.chunks[0])[:-1]]).tolist()
    todo = [k for k in range(len(x.chunks[0])) if k not in done]
    tasks = [dask.delayed(_store_block)(x.blocks[k], y.blocks[k], target, k, starts[k]) for k in todo]
    _run(tasks, client, scheduler, num_workers, progress)
    return {"pairs": int(x.shape[0]), "blocks": len(x.chunks[0]), "computed": len(todo), "skipped": len(done),
            "unit": unit, "time_step": stack.time_step}


def completed_blocks(target):
    """The numbers of the blocks of `target` whose X and Y chunks are both stored."""
    folder = os.path.join(str(target), DONE_FOLDER)
    if not os.path.isdir(folder):
        return set()
    return {int(name) for name in os.listdir(folder) if name.isdigit()}


def _describe_run(source, method, settings, frames, channel, z, stack, pixels, x):
    """What makes a run: a resumed run must match it in every entry."""
    return {"source": os.path.abspath(str(source)) if "://" not in str(source) else str(source),
            "method": method, "settings": {k: settings[k] for k in sorted(settings)},
            "frames": list(frames) if isinstance(frames, (list, tuple)) else frames,
            "channel": channel, "z": z, "pixels": bool(pixels), "shape": list(x.shape),
            "chunks": [int(n) for n in x.chunks[0]], "spacing": list(stack.spacing or [])}


def _prepare_target(target, run, stack, x, unit, resume, overwrite):
    """Creates the target's group and images, or checks a run to resume; returns the blocks
    already complete."""
    exists = os.path.exists(target) and bool(os.listdir(target)) if os.path.isdir(target) else os.path.exists(target)
    if exists and overwrite:
        shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)
        exists = False
    if exists:
        if not resume:
            raise FileExistsError("%s already exists: resume=True (--resume) finishes an interrupted run "
                                  "into it, overwrite=True (--overwrite) replaces it" % target)
        root = zarr_lib.open_group(target, mode="r")
        stored = root.attrs.get("drevlin", {}).get("run")
        if stored != _as_json(run):
            raise ValueError("%s holds another run (other input, method, settings, frames or chunks); "
                             "it cannot be resumed with these" % target)
        return completed_blocks(target)
    root = zarr_lib.open_group(target, mode="w")
    root.attrs["drevlin"] = {"run": _as_json(run), "images": list(COMPONENTS)}
    for name in COMPONENTS:
        image = root.create_group(name)
        image.attrs.update(_image_metadata(name, stack, unit, run))
        image.create_dataset("0", shape=x.shape, chunks=(x.chunks[0][0],) + x.shape[1:], dtype=np.float32,
                             compressor=COMPRESSOR, fill_value=np.nan, dimension_separator="/",
                             write_empty_chunks=True)
    os.makedirs(os.path.join(target, DONE_FOLDER), exist_ok=True)
    return set()


def _as_json(value):
    """The value as it reads back from a Zarr attribute (tuples become lists)."""
    import json
    return json.loads(json.dumps(value))


def _image_metadata(name, stack, unit, run):
    """NGFF 0.4 metadata of one component image."""
    dy, dx = stack.spacing or (1.0, 1.0)
    axes = [{"name": "t", "type": "time", "unit": stack.time_unit or "second"},
            {"name": "y", "type": "space"}, {"name": "x", "type": "space"}]
    if stack.space_unit and stack.spacing:
        for axis in axes[1:]:
            axis["unit"] = stack.space_unit
    transforms = [{"type": "scale", "scale": [stack.time_step, dy, dx]},
                  {"type": "translation", "translation": list(stack.origin)}]
    return {"multiscales": [{"version": "0.4", "name": name, "axes": axes,
                             "datasets": [{"path": "0", "coordinateTransformations": transforms}]}],
            "drevlin": {"component": name, "unit": unit, "method": run["method"],
                        "pair": "t is each pair's first frame; the value is the displacement to the next"}}


def _store_block(x, y, target, k, start):
    """Writes block k's X and Y chunks, then its marker: a block with a marker is complete."""
    for name, values in zip(COMPONENTS, (x, y)):
        _write_component(target, name, start, values)
    marker = os.path.join(target, DONE_FOLDER, str(k))
    with open(marker + ".tmp", "w") as file:
        file.write("%d\n" % start)
    os.replace(marker + ".tmp", marker)
    return k


def _write_component(target, name, start, values):
    # Zarr's directory store writes each chunk to a temporary file and renames it, so a chunk is
    # whole or absent whenever the writer stops.
    array = zarr_lib.open_array(os.path.join(target, name, "0"), mode="r+")
    array[start:start + values.shape[0]] = values


def _run(tasks, client, scheduler, num_workers, progress):
    if not tasks:
        return
    if client is not None:
        futures = client.compute(tasks)
        if progress:
            from distributed import progress as show_progress
            show_progress(futures)
        client.gather(futures)
        return
    options = {}
    if scheduler is not None:
        options["scheduler"] = scheduler
    if num_workers is not None:
        options["num_workers"] = num_workers
    if progress:
        from dask.diagnostics import ProgressBar
        with ProgressBar():
            dask.compute(*tasks, **options)
    else:
        dask.compute(*tasks, **options)
