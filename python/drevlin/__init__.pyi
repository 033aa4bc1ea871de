from ._core import __version__ as __version__
from ._core import dis as dis
from ._core import farneback as farneback
