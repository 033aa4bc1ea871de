"""Drevlin over Dask: the flow of a dask array (T, H, W) of uint8 frames, chunked along time.

Frame pairs are independent, so the work splits along time with one frame of overlap: output chunk
k holds the pairs that start in input chunk k, and its task reads that chunk and the first frame of
the next one. The graph runs on any Dask scheduler (threads, processes, or a dask.distributed
cluster); each task computes its pairs on one thread unless ``threads`` says otherwise, so Dask's
workers are the parallelism. The results are those of drevlin.farneback and drevlin.dis, whatever
the chunking and the scheduler.
"""
import operator

import dask.array as da
import numpy as np
from dask.base import tokenize
from dask.highlevelgraph import HighLevelGraph

from . import _core

__all__ = ["farneback", "dis", "pair_chunks"]


def farneback(array, *, pyr_scale=0.5, levels=3, winsize=15, iterations=3, poly_n=5, poly_sigma=1.2,
              gaussian=False, spacing=None, threads=1):
    """Lazy Farneback flow of a dask array (T, H, W) uint8: returns dask arrays (x, y) of shape
    (T - 1, H, W), float32. The settings, ``spacing`` and their errors are those of
    drevlin.farneback, checked now; ``threads`` is the pairs each task computes side by side
    (default 1: Dask's workers are the parallelism; None for every core)."""
    settings = dict(pyr_scale=pyr_scale, levels=levels, winsize=winsize, iterations=iterations,
                    poly_n=poly_n, poly_sigma=poly_sigma, gaussian=gaussian)
    return _lazy_flow(array, "farneback", settings, spacing, threads)


def dis(array, *, preset=1, spacing=None, threads=1):
    """Lazy DIS flow of a dask array (T, H, W) uint8: returns dask arrays (x, y) of shape
    (T - 1, H, W), float32, as drevlin.dis computes them; ``threads`` as in farneback."""
    return _lazy_flow(array, "dis", {"preset": preset}, spacing, threads)


def pair_chunks(time_chunks):
    """The output's chunks along time for input chunks of these lengths: chunk k holds the pairs
    that start in input chunk k, so every chunk but the last keeps its length and the last loses
    one (a last chunk of one frame gives none and is left out)."""
    pairs = list(time_chunks[:-1]) + [time_chunks[-1] - 1]
    return tuple(n for n in pairs if n > 0)


def _lazy_flow(array, method, settings, spacing, threads):
    array = _frame_array(array)
    frames, rows, columns = array.shape
    check = _core.check_farneback if method == "farneback" else _core.check_dis
    check(rows, columns, spacing=spacing, threads=threads, **settings)
    array = array.rechunk({1: -1, 2: -1})
    time_chunks = array.chunks[0]
    pairs = pair_chunks(time_chunks)
    token = tokenize(array.name, method, settings, spacing, threads)
    flow_name, head_name = "drevlin-%s-%s" % (method, token), "drevlin-head-" + token
    layer = {}
    for k in range(len(pairs)):
        head = None
        if k + 1 < len(time_chunks):
            # The next chunk's first frame, a task of its own: on a cluster only that frame
            # travels to the worker that computes chunk k, not the whole next chunk.
            head = (head_name, k)
            layer[head] = (operator.getitem, (array.name, k + 1, 0, 0), slice(0, 1))
        layer[(flow_name, k)] = (_flow_block, (array.name, k, 0, 0), head, method, settings, spacing, threads)
    outputs = []
    for axis, part in enumerate(("x", "y")):
        name = "drevlin-%s-%s-%s" % (method, part, token)
        tasks = {(name, k, 0, 0): (operator.getitem, (flow_name, k), axis) for k in range(len(pairs))}
        graph = HighLevelGraph.from_collections(name, {**layer, **tasks}, dependencies=[array])
        outputs.append(da.Array(graph, name, (pairs, (rows,), (columns,)), dtype=np.float32,
                                meta=np.empty((0, 0, 0), np.float32)))
    return tuple(outputs)


def _frame_array(array):
    """The input as a dask array of 3-D uint8 frames with at least two of them, or the error
    the in-memory functions give."""
    array = da.asarray(array)
    if array.dtype != np.uint8:
        raise TypeError("frames must be an array of uint8 (8-bit) values, not %s" % array.dtype)
    if array.ndim != 3:
        raise ValueError("frames must have three dimensions (frames, rows, columns), not %d" % array.ndim)
    if array.shape[0] < 2:
        raise ValueError("The stack must hold at least two frames.")
    return array


def _flow_block(chunk, head, method, settings, spacing, threads):
    """The pairs that start in one input chunk: within the chunk, and from its last frame to the
    next chunk's first (``head``; None for the stack's last chunk). Returns (x, y)."""
    frames = chunk if head is None else np.concatenate([chunk, head])
    compute = _core.farneback if method == "farneback" else _core.dis
    return compute(frames, spacing=spacing, threads=threads, **settings)
