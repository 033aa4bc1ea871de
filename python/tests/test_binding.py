"""drevlin.farneback and drevlin.dis: bit for bit OpenCV's flow and drevlin-flow's, in place over the
caller's frames, and the module's rules as Python exceptions."""
import os
import subprocess
import sys
import textwrap
import tracemalloc

import numpy as np
import pytest
import tifffile

import drevlin
from conftest import reference_flow

METHODS = [
    ("farneback", {}),
    ("farneback", dict(pyr_scale=0.6, levels=2, winsize=9, iterations=4, poly_n=7, poly_sigma=1.5,
                       gaussian=True)),
    ("dis", dict(preset=0)),
    ("dis", dict(preset=1)),
    ("dis", dict(preset=2)),
]


def run(method, frames, **options):
    return getattr(drevlin, method)(frames, **options)


@pytest.mark.parametrize("method,settings", METHODS)
@pytest.mark.parametrize("threads", [1, 3, None])
def test_flow_is_opencvs_bit_for_bit_whatever_the_threads(stack, method, settings, threads):
    x, y = run(method, stack, threads=threads, **settings)
    assert x.dtype == np.float32 and x.shape == (7, 48, 64) and x.flags.c_contiguous
    rx, ry = reference_flow(stack, method, **settings)
    assert np.array_equal(x, rx) and np.array_equal(y, ry)


DREVLIN_FLOW = os.environ.get("DREVLIN_FLOW")


@pytest.mark.skipif(not DREVLIN_FLOW, reason="DREVLIN_FLOW (the built drevlin-flow) not given")
@pytest.mark.parametrize("method,options,name", [
    ("farneback", [], "Farneback-px"),
    ("dis", ["--preset", "0"], "DIS-preset0-px"),
    ("dis", ["--preset", "1"], "DIS-preset1-px"),
    ("dis", ["--preset", "2"], "DIS-preset2-px"),
])
def test_flow_is_drevlin_flows_pixels_output(stack, tmp_path, method, options, name):
    tifffile.imwrite(tmp_path / "cells.tif", stack)
    subprocess.run([DREVLIN_FLOW, "-q", method, *options, "--pixels", "--npy", "--picture", "none",
                    str(tmp_path / "cells.tif"), "-o", str(tmp_path)], check=True, timeout=300)
    settings = {"preset": int(options[1])} if options else {}
    x, y = run(method, stack, **settings)
    assert np.array_equal(x, np.load(tmp_path / ("cells_%s_X.npy" % name)))
    assert np.array_equal(y, np.load(tmp_path / ("cells_%s_Y.npy" % name)))


@pytest.mark.parametrize("method", ["farneback", "dis"])
def test_spacing_scales_x_by_dx_and_y_by_dy(stack, method):
    px, py = run(method, stack)
    x, y = run(method, stack, spacing=(0.5, 0.25))
    assert np.array_equal(x, px * np.float32(0.25)) and np.array_equal(y, py * np.float32(0.5))
    ux, uy = run(method, stack, spacing=(1, 1))
    assert np.array_equal(ux, px) and np.array_equal(uy, py)


# Views the core reads where they lie, and layouts it cannot (copied once, same result).
LAYOUTS = {
    "every other frame": lambda s: s[::2],
    "every other row": lambda s: s[:, ::2],
    "columns cropped": lambda s: s[:, :, 8:56],
    "frames overlapping in memory": lambda s: np.lib.stride_tricks.as_strided(
        s, shape=(4, 40, 64), strides=(64, 64, 1)),
    "frames reversed": lambda s: s[::-1],
    "every other column": lambda s: s[:, :, ::2],
    "Fortran order": np.asfortranarray,
}


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("method", ["farneback", "dis"])
def test_strided_frames_give_the_flow_of_their_contiguous_copy(stack, layout, method):
    frames = LAYOUTS[layout](stack)
    x, y = run(method, frames)
    cx, cy = run(method, np.ascontiguousarray(frames))
    assert np.array_equal(x, cx) and np.array_equal(y, cy)


@pytest.mark.parametrize("layout,copied", [
    ("contiguous", False), ("every other frame", False), ("columns cropped", False), ("Fortran order", True),
])
def test_frames_are_copied_only_when_their_columns_are_not_contiguous(layout, copied):
    frames = np.random.default_rng(5).integers(0, 255, (6, 192, 256), dtype=np.uint8)
    view = frames if layout == "contiguous" else LAYOUTS[layout](frames)
    outputs = 2 * 4 * (view.shape[0] - 1) * view.shape[1] * view.shape[2]
    tracemalloc.start()
    try:
        drevlin.farneback(view, threads=1)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    # NumPy reports its buffers to tracemalloc: the outputs always, a copy of the input only if made.
    assert (peak >= outputs + view.size) == copied
    assert peak >= outputs


FARNEBACK_TEXTS = {
    "winsize": "/W (winsize) must be at least 1 and at most 10000.",
    "pyr_scale": "/PS (pyr_scale) must be less than 1.",
    "iterations": "/N (iterations) must be at least 1: without an iteration Farneback computes no flow.",
    "poly_n": "/POLY's first value (poly_n) must be at least 1: a neighbourhood of one pixel gives no flow.",
    "poly_sigma": "/POLY's second value (poly_sigma) must be at least 0.17, or 0 or less for 0.3 times "
                  "poly_n: smaller values and NaN give no flow.",
}


@pytest.mark.parametrize("method,frames,options,error,text", [
    ("farneback", None, dict(winsize=0), ValueError, FARNEBACK_TEXTS["winsize"]),
    ("farneback", None, dict(winsize=2 ** 40), ValueError, FARNEBACK_TEXTS["winsize"]),
    ("farneback", None, dict(pyr_scale=1.0), ValueError, FARNEBACK_TEXTS["pyr_scale"]),
    ("farneback", None, dict(pyr_scale=float("nan")), ValueError, FARNEBACK_TEXTS["pyr_scale"]),
    ("farneback", None, dict(iterations=0), ValueError, FARNEBACK_TEXTS["iterations"]),
    ("farneback", None, dict(iterations=1001), ValueError, "/N (iterations) must be at most 1000."),
    ("farneback", None, dict(poly_n=0), ValueError, FARNEBACK_TEXTS["poly_n"]),
    ("farneback", None, dict(poly_sigma=0.1), ValueError, FARNEBACK_TEXTS["poly_sigma"]),
    ("dis", None, dict(preset=3), ValueError, "The DIS preset must be 0 (ultrafast), 1 (fast) or 2 (medium)."),
    ("dis", np.zeros((2, 7, 20), np.uint8), {}, ValueError, "DrevlinDIS needs frames of at least 8 rows"),
    ("farneback", np.zeros((1, 48, 64), np.uint8), {}, ValueError, "The stack must hold at least two frames."),
    ("farneback", np.zeros((2, 0, 64), np.uint8), {}, ValueError, "Frames must have from 1 to 16777216 rows"),
    ("farneback", np.zeros((8, 48), np.uint8), {}, ValueError, "three dimensions"),
    ("farneback", np.zeros((2, 48, 64), np.uint16), {}, TypeError, "uint8"),
    ("dis", np.zeros((2, 48, 64), np.float32), {}, TypeError, "uint8"),
    ("farneback", None, dict(winsize=15.0), TypeError, "winsize must be an integer, not float"),
    ("farneback", None, dict(pyr_scale="0.5"), TypeError, "pyr_scale must be a number"),
    ("farneback", None, dict(gaussian=1), TypeError, "gaussian must be True or False"),
    ("dis", None, dict(preset=None), TypeError, "preset must be an integer"),
    ("dis", None, dict(spacing=(1.0,)), ValueError, "spacing must be a pair"),
    ("dis", None, dict(spacing=(0.0, 1.0)), ValueError, "finite numbers other than 0"),
    ("dis", None, dict(spacing=(1.0, float("inf"))), ValueError, "finite numbers other than 0"),
    ("dis", None, dict(spacing=("a", 1.0)), TypeError, "spacing must be a number"),
    ("dis", None, dict(threads=0), ValueError, "threads must be at least 1"),
    ("dis", None, dict(threads=2.0), TypeError, "threads must be an integer"),
])
def test_bad_arguments_raise_with_the_modules_text(stack, method, frames, options, error, text):
    with pytest.raises(error) as raised:
        run(method, stack if frames is None else frames, **options)
    assert text in str(raised.value)


def test_settings_are_keyword_only(stack):
    with pytest.raises(TypeError):
        drevlin.farneback(stack, 0.5)


def test_every_argument_is_documented():
    for function, names in ((drevlin.farneback, ["frames", "pyr_scale", "levels", "winsize", "iterations",
                                                 "poly_n", "poly_sigma", "gaussian", "spacing", "threads"]),
                            (drevlin.dis, ["frames", "preset", "spacing", "threads"])):
        import inspect
        assert list(inspect.signature(function).parameters) == names
        for name in names:
            assert "\n%s " % name in function.__doc__


def test_ctrl_c_stops_the_pairs_with_keyboard_interrupt():
    # In a child, so the signal cannot reach pytest: SIGINT arrives while a long stack is computed.
    script = textwrap.dedent("""
        import os, signal, threading, time, numpy as np, drevlin
        frames = np.random.default_rng(1).integers(0, 255, (400, 48, 64), dtype=np.uint8)
        threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
        start = time.monotonic()
        try:
            drevlin.farneback(frames, iterations=200, threads=1)
        except KeyboardInterrupt:
            print("interrupted after %.1f s" % (time.monotonic() - start))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("interrupted after")
    assert float(done.stdout.split()[2]) < 20  # 400 pairs at 200 iterations would take minutes
