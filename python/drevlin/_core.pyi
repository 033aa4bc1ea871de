"""Drevlin's flow core: Farneback and DIS optical flow over NumPy frame stacks."""
from typing import Optional, Tuple

import numpy as np
import numpy.typing as npt

__version__: str

Spacing = Optional[Tuple[float, float]]
Field = npt.NDArray[np.float32]

def farneback(frames: npt.ArrayLike, *, pyr_scale: float = 0.5, levels: int = 3, winsize: int = 15,
              iterations: int = 3, poly_n: int = 5, poly_sigma: float = 1.2, gaussian: bool = False,
              spacing: Spacing = None, threads: Optional[int] = None) -> Tuple[Field, Field]:
    """Farneback flow of every pair of a uint8 stack (T, H, W): (x, y), float32 (T - 1, H, W).

    pyr_scale: scale between pyramid levels, below 1. levels: pyramid levels. winsize: averaging
    window, 1 to 10000. iterations: per level, 1 to 1000. poly_n: polynomial neighbourhood, 1 to
    1000. poly_sigma: its sigma, at least 0.17 (0 or less: 0.3 * poly_n). gaussian: Gaussian window.
    spacing: (dy, dx) scales y and x; None gives pixels. threads: pairs side by side, None every core.
    """

def dis(frames: npt.ArrayLike, *, preset: int = 1, spacing: Spacing = None,
        threads: Optional[int] = None) -> Tuple[Field, Field]:
    """DIS flow of every pair of a uint8 stack (T, H, W): (x, y), float32 (T - 1, H, W).

    preset: 0 ultrafast, 1 fast, 2 medium. spacing and threads as in farneback.
    """

def check_farneback(rows: int, columns: int, *, pyr_scale: float = 0.5, levels: int = 3, winsize: int = 15,
                    iterations: int = 3, poly_n: int = 5, poly_sigma: float = 1.2, gaussian: bool = False,
                    spacing: Spacing = None, threads: Optional[int] = None) -> None:
    """Raises as farneback would for these settings and frames of rows x columns."""

def check_dis(rows: int, columns: int, *, preset: int = 1, spacing: Spacing = None,
              threads: Optional[int] = None) -> None:
    """Raises as dis would for this preset and frames of rows x columns."""
