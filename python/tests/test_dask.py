"""drevlin.dask and drevlin.zarr on Dask's schedulers: the in-memory result whatever the chunking, a
store that survives a killed worker, a resumed run that computes only what is missing, and the
OME-Zarr metadata read back."""
import os
import signal
import threading
import time

import dask
import dask.array as da
import numpy as np
import pytest
import tifffile
import zarr

import drevlin
import drevlin.dask as drevlin_dask
import drevlin.zarr as drevlin_zarr
from conftest import moving_stack, write_ome_zarr

CHUNKINGS = [1, 2, 3, 7]


@pytest.fixture(scope="module")
def cluster():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                  death_timeout=120) as local, distributed.Client(local, timeout=120, set_as_default=False) as client:
        yield client


@pytest.mark.parametrize("chunk", CHUNKINGS)
@pytest.mark.parametrize("method,settings", [("farneback", {}), ("dis", {"preset": 0})])
def test_threaded_scheduler_gives_the_in_memory_flow(stack, chunk, method, settings):
    x, y = getattr(drevlin_dask, method)(da.from_array(stack, chunks=(chunk, 16, 32)), spacing=(0.5, 0.25),
                                         **settings)
    assert x.chunks[0] == drevlin_dask.pair_chunks(tuple(min(chunk, 8 - i) for i in range(0, 8, chunk)))
    rx, ry = getattr(drevlin, method)(stack, spacing=(0.5, 0.25), **settings)
    cx, cy = dask.compute(x, y, scheduler="threads")
    assert np.array_equal(cx, rx) and np.array_equal(cy, ry)


def test_local_cluster_gives_the_in_memory_flow_for_every_chunking(cluster, stack):
    rx, ry = drevlin.farneback(stack)
    for chunk in CHUNKINGS:
        x, y = drevlin_dask.farneback(da.from_array(stack, chunks=(chunk, 48, 64)))
        cx, cy = cluster.compute([x, y], sync=True)
        assert np.array_equal(cx, rx) and np.array_equal(cy, ry), chunk


@pytest.mark.parametrize("array,options,error", [
    (da.zeros((4, 48, 64), dtype=np.float32), {}, TypeError),
    (da.zeros((48, 64), dtype=np.uint8), {}, ValueError),
    (da.zeros((1, 48, 64), dtype=np.uint8), {}, ValueError),
    (da.zeros((4, 48, 64), dtype=np.uint8), {"winsize": 0}, ValueError),
    (da.zeros((4, 48, 64), dtype=np.uint8), {"spacing": (0, 1)}, ValueError),
    (da.zeros((4, 48, 64), dtype=np.uint8), {"threads": 0}, ValueError),
])
def test_bad_input_is_refused_before_anything_runs(array, options, error):
    with pytest.raises(error):
        drevlin_dask.farneback(array, **options)


def read_store(target):
    return tuple(zarr.open_array(os.path.join(str(target), name, "0"), mode="r")[:] for name in ("X", "Y"))


def test_ome_zarr_metadata_reads_back(stack, tmp_path):
    source = write_ome_zarr(tmp_path / "in.zarr", stack, scale=(2.0, 0.5, 0.25), chunk=3)
    summary = drevlin_zarr.flow(source, tmp_path / "out.zarr", "dis", preset=2, frames="1:7:2",
                                scheduler="synchronous")
    assert summary == {"pairs": 3, "blocks": 1, "computed": 1, "skipped": 0, "unit": "micrometer",
                       "time_step": 4.0}
    for name in ("X", "Y"):
        attrs = zarr.open_group(str(tmp_path / "out.zarr" / name), mode="r").attrs
        image = attrs["multiscales"][0]
        assert image["version"] == "0.4"
        assert image["axes"] == [{"name": "t", "type": "time", "unit": "second"},
                                 {"name": "y", "type": "space", "unit": "micrometer"},
                                 {"name": "x", "type": "space", "unit": "micrometer"}]
        assert image["datasets"][0]["coordinateTransformations"] == [
            {"type": "scale", "scale": [4.0, 0.5, 0.25]}, {"type": "translation", "translation": [2.0, 0.0, 0.0]}]
        assert attrs["drevlin"]["component"] == name and attrs["drevlin"]["unit"] == "micrometer"
        array = zarr.open_array(str(tmp_path / "out.zarr" / name / "0"), mode="r")
        assert array.compressor.cname == "zstd" and array.chunks == (3, 48, 64)
    rx, ry = drevlin.dis(stack[1:8:2], preset=2, spacing=(0.5, 0.25))
    x, y = read_store(tmp_path / "out.zarr")
    assert np.array_equal(x, rx) and np.array_equal(y, ry)


@pytest.mark.parametrize("source_kind", ["channel 1 of 2", "plain array", "ImageJ TIFF"])
def test_sources_give_their_frames_and_calibration(stack, tmp_path, source_kind):
    if source_kind == "channel 1 of 2":
        source = write_ome_zarr(tmp_path / "in.zarr", stack, channels=2, units=("millisecond", "nanometer"))
        options, frames, spacing, units = {"channel": 1}, stack + 1, (0.5, 0.25), ("millisecond", "nanometer")
    elif source_kind == "plain array":
        source = str(tmp_path / "in.zarr")
        zarr.save_array(source, stack, chunks=(2, 48, 64))
        options, frames, spacing, units = {}, stack, None, ("second", None)
    else:
        source = str(tmp_path / "in.tif")
        tifffile.imwrite(source, stack, imagej=True, resolution=(4.0, 2.0),
                         metadata={"axes": "TYX", "unit": "micron", "finterval": 0.5})
        options, frames, spacing, units = {}, stack, (0.5, 0.25), ("second", "micrometer")
    drevlin_zarr.flow(source, tmp_path / "out.zarr", "farneback", scheduler="threads", **options)
    rx, ry = drevlin.farneback(frames, spacing=spacing)
    x, y = read_store(tmp_path / "out.zarr")
    assert np.array_equal(x, rx) and np.array_equal(y, ry)
    axes = zarr.open_group(str(tmp_path / "out.zarr" / "X"), mode="r").attrs["multiscales"][0]["axes"]
    assert axes[0]["unit"] == units[0] and axes[2].get("unit") == units[1]


def test_an_image_with_several_channels_needs_one_chosen(stack, tmp_path):
    source = write_ome_zarr(tmp_path / "in.zarr", stack, channels=2)
    with pytest.raises(ValueError, match="choose one with channel="):
        drevlin_zarr.flow(source, tmp_path / "out.zarr")


def test_resumed_run_computes_only_the_blocks_that_were_missing(stack, tmp_path, monkeypatch):
    source = write_ome_zarr(tmp_path / "in.zarr", stack, chunk=2)
    target = tmp_path / "out.zarr"
    write = drevlin_zarr._write_component

    def stop_at_block_2(where, name, start, values):
        # A run stopped between block 2's X and Y chunks: its X is stored, its marker never written.
        write(where, name, start, values)
        if start == 4 and name == "X":
            raise KeyboardInterrupt
    monkeypatch.setattr(drevlin_zarr, "_write_component", stop_at_block_2)
    with pytest.raises(KeyboardInterrupt):
        drevlin_zarr.flow(source, target, scheduler="synchronous")
    monkeypatch.setattr(drevlin_zarr, "_write_component", write)
    done = drevlin_zarr.completed_blocks(target)
    assert 2 not in done and done
    computed = []
    farneback = drevlin._core.farneback
    monkeypatch.setattr(drevlin._core, "farneback", lambda frames, **kw: computed.append(len(frames) - 1)
                        or farneback(frames, **kw))
    with pytest.raises(FileExistsError):
        drevlin_zarr.flow(source, target, scheduler="synchronous")
    with pytest.raises(ValueError, match="another run"):
        drevlin_zarr.flow(source, target, winsize=21, resume=True, scheduler="synchronous")
    summary = drevlin_zarr.flow(source, target, resume=True, scheduler="synchronous")
    assert summary["skipped"] == len(done) and summary["computed"] == 4 - len(done)
    assert len(computed) == 4 - len(done)
    rx, ry = drevlin.farneback(stack, spacing=(0.5, 0.25))
    x, y = read_store(target)
    assert np.array_equal(x, rx) and np.array_equal(y, ry)


def test_a_killed_worker_leaves_a_complete_identical_store(cluster, tmp_path):
    # Slow pairs (1000 iterations) so that a worker is killed while blocks remain to be computed.
    frames = moving_stack(frames=16, rows=48, columns=64)
    source = write_ome_zarr(tmp_path / "in.zarr", frames, chunk=1)
    target = str(tmp_path / "out.zarr")
    failures = []

    def run():
        try:
            drevlin_zarr.flow(source, target, iterations=1000, client=cluster)
        except Exception as error:  # reported by the assertion below
            failures.append(error)
    runner = threading.Thread(target=run)
    runner.start()
    deadline = time.monotonic() + 120
    while not drevlin_zarr.completed_blocks(target) and time.monotonic() < deadline:
        time.sleep(0.02)
    assert len(drevlin_zarr.completed_blocks(target)) < 15
    pid = next(iter(cluster.run(os.getpid).values()))
    os.kill(pid, signal.SIGKILL)
    runner.join(timeout=600)
    assert not runner.is_alive() and not failures
    assert drevlin_zarr.completed_blocks(target) == set(range(15))
    rx, ry = drevlin.farneback(frames, iterations=1000, spacing=(0.5, 0.25))
    x, y = read_store(target)
    assert np.array_equal(x, rx) and np.array_equal(y, ry)
