"""python3 -m drevlin: a run writes the store, a stopped one resumes, and every failure is one line
with drevlin-flow's kind of exit status."""
import subprocess
import sys

import numpy as np
import pytest
import zarr

import drevlin
from conftest import write_ome_zarr


def drevlin_command(*args):
    return subprocess.run([sys.executable, "-m", "drevlin", *map(str, args)], capture_output=True, text=True,
                          timeout=300)


def test_a_run_writes_x_and_y_with_the_given_settings(stack, tmp_path):
    source = write_ome_zarr(tmp_path / "in.zarr", stack)
    done = drevlin_command("farneback", "--winsize", 9, "--gaussian", "--pixels", "--chunk", 2, "--threads", 2,
                           source, tmp_path / "out.zarr")
    assert done.returncode == 0, done.stderr
    assert "7 pairs in 4 blocks" in done.stdout
    rx, ry = drevlin.farneback(stack, winsize=9, gaussian=True)
    assert np.array_equal(zarr.open_array(str(tmp_path / "out.zarr/X/0"))[:], rx)
    assert np.array_equal(zarr.open_array(str(tmp_path / "out.zarr/Y/0"))[:], ry)
    again = drevlin_command("farneback", "--winsize", 9, "--gaussian", "--pixels", "--chunk", 2, "--resume",
                            "-q", source, tmp_path / "out.zarr")
    assert again.returncode == 0 and again.stdout == ""


@pytest.mark.parametrize("args,status,text", [
    (["dis", "--preset", "3"], 7, "The DIS preset must be 0 (ultrafast), 1 (fast) or 2 (medium)."),
    (["farneback", "--poly-n", "0"], 7, "poly_n"),
    (["farneback", "--frames", "5:9"], 3, "outside the stack's 8 frames"),
    (["farneback", "--scheduler", "tcp://127.0.0.1:1", "--threads", "2"], 2, "--threads applies"),
    (["farneback", "--resume", "--overwrite"], 2, "exclude each other"),
])
def test_failures_are_one_line_with_a_status(stack, tmp_path, args, status, text):
    source = write_ome_zarr(tmp_path / "in.zarr", stack)
    done = drevlin_command(*args, source, tmp_path / "out.zarr")
    assert done.returncode == status
    assert done.stderr.startswith("drevlin: ") and done.stderr.count("\n") == 1 and text in done.stderr


@pytest.mark.parametrize("case,status", [("missing input", 3), ("not a store", 3), ("float frames", 5),
                                         ("output exists", 8)])
def test_inputs_and_outputs_that_cannot_be_used(stack, tmp_path, case, status):
    source = write_ome_zarr(tmp_path / "in.zarr", stack)
    if case == "missing input":
        source = tmp_path / "nothing.zarr"
    elif case == "not a store":
        source = tmp_path / "empty"
        source.mkdir()
    elif case == "float frames":
        source = tmp_path / "float.zarr"
        zarr.save_array(str(source), stack.astype(np.float32))
    else:
        (tmp_path / "out.zarr").mkdir()
        (tmp_path / "out.zarr" / "something").write_text("")
    done = drevlin_command("dis", source, tmp_path / "out.zarr")
    assert done.returncode == status and done.stderr.startswith("drevlin: ") and done.stderr.count("\n") == 1
