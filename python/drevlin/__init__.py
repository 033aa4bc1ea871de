"""Drevlin: dense optical flow (OpenCV's Farneback and DIS) for every pair of successive frames.

drevlin.farneback(frames, ...) and drevlin.dis(frames, ...) take a uint8 NumPy array (T, H, W)
and return (x, y), float32 arrays (T - 1, H, W). drevlin.dask runs them over a dask array chunked
along time; drevlin.zarr reads OME-Zarr images and writes the results as OME-Zarr;
``python3 -m drevlin`` is the command line over both.
"""
from ._core import __version__, dis, farneback

__all__ = ["__version__", "dis", "farneback"]
