#!/usr/bin/python3
"""The plain-script baseline that drevlin-flow is compared with: read an 8-bit TIFF stack with
tifffile, run OpenCV's flow on every pair of successive frames, write X and Y with tifffile.

Usage: flow_script.py farneback|dis0|dis1|dis2 STACK.tif OUTPUT-FOLDER
       flow_script.py --make-stack STACK.tif [FRAMES HEIGHT WIDTH]
(Debian: apt-get install python3-opencv python3-tifffile)
"""
import os
import sys

import cv2
import numpy as np
import tifffile


def make_stack(path, frames=60, height=480, width=640):
    """A smooth random texture drifting by a sub-pixel step per frame."""
    rng = np.random.default_rng(11)
    noise = rng.uniform(0, 255, (height + 64, width + 64)).astype(np.float32)
    noise = cv2.GaussianBlur(noise, (0, 0), 2.5)
    noise = cv2.normalize(noise, None, 0, 255, cv2.NORM_MINMAX)
    stack = np.empty((frames, height, width), np.uint8)
    for k in range(frames):
        shift = np.float32([[1, 0, 0.7 * k - 32], [0, 1, -0.3 * k - 32]])
        stack[k] = cv2.warpAffine(noise, shift, (width, height)).astype(np.uint8)
    tifffile.imwrite(path, stack)


def run(method, source, folder):
    stack = tifffile.imread(source)
    pairs = stack.shape[0] - 1
    x = np.empty((pairs,) + stack.shape[1:], np.float32)
    y = np.empty_like(x)
    dis = None if method == "farneback" else cv2.DISOpticalFlow_create(int(method[3:]))
    for k in range(pairs):
        if dis is None:
            flow = cv2.calcOpticalFlowFarneback(stack[k], stack[k + 1], None, 0.5, 3, 15, 3, 5, 1.2, 0)
        else:
            flow = dis.calc(stack[k], stack[k + 1], None)
        x[k] = flow[..., 0]
        y[k] = flow[..., 1]
    os.makedirs(folder, exist_ok=True)
    tifffile.imwrite(os.path.join(folder, "X.tif"), x)
    tifffile.imwrite(os.path.join(folder, "Y.tif"), y)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "--make-stack":
        make_stack(sys.argv[2], *map(int, sys.argv[3:6]))
    elif len(sys.argv) == 4 and sys.argv[1] in ("farneback", "dis0", "dis1", "dis2"):
        run(*sys.argv[1:4])
    else:
        sys.exit(__doc__)
