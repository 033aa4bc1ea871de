#!/usr/bin/python3
"""Speed and memory of the Python package drevlin, against its goals:
  1. the binding against a Python loop calling OpenCV pair by pair, on one thread (cv2 when Debian's
     python3-opencv is installed, else the build's cv_reference, OpenCV under cv2's names);
  2. threads=None against threads=1;
  3. drevlin.zarr on a LocalCluster of two worker processes (one thread each) against one, on an
     OME-Zarr of 100 frames of 640 x 480, with each worker's peak memory.

Usage: PYTHONPATH=build/python:build/python-tests /usr/bin/python3 bench/python_flow_bench.py
       [--quick] [--skip-cluster]   (the machine should be otherwise idle)
"""
import os
import resource
import sys
import tempfile
import time

import numpy as np
import zarr

import drevlin
import drevlin.zarr as drevlin_zarr

try:
    import cv2 as opencv
    REFERENCE = "cv2"
except ImportError:
    import cv_reference as opencv
    REFERENCE = "cv_reference"


def make_stack(frames, rows=480, columns=640, seed=11):
    """A smooth random texture drifting by a sub-pixel step per frame (bilinear shifts)."""
    rng = np.random.default_rng(seed)
    base = rng.uniform(0, 255, (rows + int(0.3 * frames) + 2, columns + int(0.7 * frames) + 2)).astype(np.float32)
    for _ in range(3):  # a cheap blur: a few box passes
        base = (base + np.roll(base, 1, 0) + np.roll(base, -1, 0) + np.roll(base, 1, 1) + np.roll(base, -1, 1)) / 5
    base = (base - base.min()) * (255 / (base.max() - base.min()))
    stack = np.empty((frames, rows, columns), np.uint8)
    for k in range(frames):
        dx, dy = 0.7 * k, 0.3 * k
        x0, y0, fx, fy = int(dx), int(dy), dx - int(dx), dy - int(dy)
        v = base[y0:y0 + rows + 1, x0:x0 + columns + 1]
        stack[k] = ((1 - fx) * (1 - fy) * v[:-1, :-1] + fx * (1 - fy) * v[:-1, 1:] + (1 - fx) * fy * v[1:, :-1]
                    + fx * fy * v[1:, 1:]).astype(np.uint8)
    return stack


def cv_loop(stack, method):
    x = np.empty((stack.shape[0] - 1,) + stack.shape[1:], np.float32)
    y = np.empty_like(x)
    dis = opencv.DISOpticalFlow_create(0) if method == "dis" else None
    for k in range(stack.shape[0] - 1):
        if dis is not None:
            flow = dis.calc(stack[k], stack[k + 1], None) if REFERENCE == "cv2" else dis.calc(stack[k], stack[k + 1])
        elif REFERENCE == "cv2":
            flow = opencv.calcOpticalFlowFarneback(stack[k], stack[k + 1], None, 0.5, 3, 15, 3, 5, 1.2, 0)
        else:
            flow = opencv.calcOpticalFlowFarneback(stack[k], stack[k + 1], 0.5, 3, 15, 3, 5, 1.2, 0)
        x[k], y[k] = flow[..., 0], flow[..., 1]
    return x, y


def best_of(runs, function):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times), float(np.median(times))


def in_memory(runs):
    stack = make_stack(30)
    pairs = stack.shape[0] - 1
    print("1. one thread, %d pairs of 640 x 480, best and median of %d (reference: %s loop)"
          % (pairs, runs, REFERENCE))
    for method, call in (("farneback", lambda: drevlin.farneback(stack, threads=1)),
                         ("dis", lambda: drevlin.dis(stack, preset=0, threads=1))):
        opencv.setNumThreads(1)
        ours = best_of(runs, call)
        theirs = best_of(runs, lambda: cv_loop(stack, method))
        opencv.setNumThreads(-1)
        name = "Farneback" if method == "farneback" else "DIS ultrafast"
        print("   %-14s drevlin %.3f s (%.1f pairs/s)  loop %.3f s  ratio %.3f (median %.3f)"
              % (name, ours[0], pairs / ours[0], theirs[0], ours[0] / theirs[0], ours[1] / theirs[1]))
    one = best_of(runs, lambda: drevlin.farneback(stack, threads=1))
    every = best_of(runs, lambda: drevlin.farneback(stack))
    print("2. Farneback threads=None against threads=1 on %d cores: %.3f s against %.3f s, %.2fx"
          % (os.cpu_count(), every[0], one[0], one[0] / every[0]))


def cluster(frames=100, chunk=4):
    from distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.zarr")
        group = zarr.open_group(source, mode="w")
        group.create_dataset("0", data=make_stack(frames), chunks=(chunk, 480, 640))
        group.attrs["multiscales"] = [{"version": "0.4", "axes": [
            {"name": "t", "type": "time", "unit": "second"}, {"name": "y", "type": "space", "unit": "micrometer"},
            {"name": "x", "type": "space", "unit": "micrometer"}], "datasets": [
            {"path": "0", "coordinateTransformations": [{"type": "scale", "scale": [1.0, 0.5, 0.5]}]}]}]
        stack_mb = frames * 480 * 640 * 9 / 1e6
        print("3. drevlin.zarr, %d frames of 640 x 480 in chunks of %d (stack and results: %.0f MB)"
              % (frames, chunk, stack_mb))
        seconds = {}
        for workers in (1, 2):
            # One OpenCV thread per worker process: the workers are the parallelism.
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0",
                              env={"OPENCV_FOR_THREADS_NUM": "1"}) as local, Client(local) as client:
                client.run(lambda: None)
                start = time.perf_counter()
                drevlin_zarr.flow(source, os.path.join(folder, "out%d.zarr" % workers), client=client,
                                  overwrite=True)
                seconds[workers] = time.perf_counter() - start
                peaks = client.run(lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024)
            print("   %d worker(s): %.2f s, %.1f pairs/s; peak memory per worker %s MB"
                  % (workers, seconds[workers], (frames - 1) / seconds[workers],
                     ", ".join("%.0f" % p for p in peaks.values())))
        print("   speed-up with 2 workers: %.2fx" % (seconds[1] / seconds[2]))


if __name__ == "__main__":
    in_memory(3 if "--quick" in sys.argv else 5)
    if "--skip-cluster" not in sys.argv:
        cluster()
