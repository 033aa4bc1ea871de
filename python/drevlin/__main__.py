"""python3 -m drevlin: the flow of an OME-Zarr, Zarr or TIFF stack into an OME-Zarr group, on this
machine's cores or on a dask.distributed cluster, with drevlin-flow's option names.

Errors are one line, "drevlin: ...", with a non-zero exit status: 2 bad usage, 3 input missing or
unreadable, 5 frames of the wrong kind, 7 settings refused or the flow failed, 8 results cannot be
written, 130 interrupted.
"""
import argparse
import os
import sys

from .sources import SourceError

EXIT_OK, EXIT_USAGE, EXIT_INPUT, EXIT_FRAMES, EXIT_FLOW, EXIT_WRITE, EXIT_INTERRUPTED = 0, 2, 3, 5, 7, 8, 130

DESCRIPTION = """Computes the dense optical flow between every pair of successive frames of INPUT (an
OME-Zarr image, a plain Zarr array (t, y, x) or a TIFF stack of uint8 frames) with Drevlin, and writes
X and Y into OUTPUT, a Zarr group holding the OME-Zarr images X and Y. The work is split along time
in chunks of --chunk frames that overlap by one frame, and runs on this machine's cores, or on the
dask.distributed cluster whose scheduler --scheduler names."""

EPILOG = """Displacements come in the input's length unit (its OME-Zarr scale or TIFF calibration)
unless --pixels is given; the output's axes carry the input's spacing and time step (times the
--frames step). A stopped run (a killed cluster job) is finished with --resume: blocks already
complete are kept. Example: python3 -m drevlin farneback --winsize 21 cells.ome.zarr flow.zarr"""


def build_parser():
    parser = argparse.ArgumentParser(prog="python3 -m drevlin", description=DESCRIPTION, epilog=EPILOG)
    methods = parser.add_subparsers(dest="method", metavar="farneback|dis", required=True)
    farneback = methods.add_parser("farneback", help="Farneback's method", description=DESCRIPTION)
    farneback.add_argument("--pyr-scale", type=float, default=0.5, metavar="X",
                           help="image scale between pyramid levels (/PS, 0.5)")
    farneback.add_argument("--levels", type=int, default=3, metavar="N", help="pyramid levels (/L, 3)")
    farneback.add_argument("--winsize", type=int, default=15, metavar="N", help="averaging window (/W, 15)")
    farneback.add_argument("--iterations", type=int, default=3, metavar="N",
                           help="iterations per level (/N, 3)")
    farneback.add_argument("--poly-n", type=int, default=5, metavar="N",
                           help="polynomial expansion's neighbourhood (/POLY, 5)")
    farneback.add_argument("--poly-sigma", type=float, default=1.2, metavar="X",
                           help="polynomial expansion's sigma (/POLY, 1.2)")
    farneback.add_argument("--gaussian", action="store_true",
                           help="Gaussian averaging window instead of a box (/G)")
    dis = methods.add_parser("dis", help="OpenCV's DIS method", description=DESCRIPTION)
    dis.add_argument("--preset", type=int, default=1, metavar="N", help="0 ultrafast, 1 fast, 2 medium (/PRST, 1)")
    for sub in (farneback, dis):
        _add_common(sub)
    return parser


def _add_common(parser):
    parser.add_argument("input", metavar="INPUT", help="OME-Zarr image, Zarr array or TIFF stack")
    parser.add_argument("output", metavar="OUTPUT", help="Zarr group that receives the images X and Y")
    parser.add_argument("--pixels", action="store_true", help="displacements in pixels (/PXL)")
    parser.add_argument("--frames", metavar="F:L[:S]",
                        help="take frames F to L (counted from 0, L included), every S-th; "
                             "the time step grows by S")
    parser.add_argument("--channel", type=int, metavar="C", help="channel of an image with several")
    parser.add_argument("--z", type=int, metavar="Z", help="plane of an image with several along z")
    parser.add_argument("--chunk", type=int, metavar="N",
                        help="frames per task (default: the store's own time chunks; 8 for a TIFF); "
                             "a task holds about 9 bytes a pixel of its chunk")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a dask.distributed scheduler, e.g. tcp://head:8786 (default: this machine)")
    parser.add_argument("--threads", type=int, metavar="N",
                        help="chunks computed side by side on this machine (default: every core); a "
                             "cluster's workers set theirs with dask worker --nthreads")
    parser.add_argument("--resume", action="store_true",
                        help="finish an interrupted run into OUTPUT: complete blocks are kept")
    parser.add_argument("--overwrite", action="store_true", help="replace whatever OUTPUT holds")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress display or summary")


class UsageError(Exception):
    pass


def settings_of(args):
    if args.method == "farneback":
        return dict(pyr_scale=args.pyr_scale, levels=args.levels, winsize=args.winsize,
                    iterations=args.iterations, poly_n=args.poly_n, poly_sigma=args.poly_sigma,
                    gaussian=args.gaussian)
    return dict(preset=args.preset)


def run(args):
    from . import zarr as drevlin_zarr

    if args.scheduler and args.threads is not None:
        raise UsageError("--threads applies to runs on this machine; a cluster's workers set their "
                         "threads with dask worker --nthreads")
    if args.threads is not None and args.threads < 1:
        raise UsageError("--threads takes a number of at least 1, not %d" % args.threads)
    if args.resume and args.overwrite:
        raise UsageError("--resume and --overwrite exclude each other")
    if not os.path.exists(args.input) and "://" not in args.input:
        raise FileNotFoundError("%s: no such file or folder" % args.input)
    client = None
    if args.scheduler:
        from distributed import Client
        client = Client(args.scheduler, timeout="30s")
    try:
        summary = drevlin_zarr.flow(args.input, args.output, args.method, frames=args.frames,
                                    channel=args.channel, z=args.z, chunk=args.chunk, pixels=args.pixels,
                                    resume=args.resume, overwrite=args.overwrite, client=client,
                                    scheduler=None if client else "threads", num_workers=args.threads,
                                    progress=not args.quiet, **settings_of(args))
    finally:
        if client is not None:
            client.close()
    if not args.quiet:
        print("%s: %d pairs in %d blocks (%d computed, %d already complete), values in %s, into %s"
              % (args.method, summary["pairs"], summary["blocks"], summary["computed"], summary["skipped"],
                 summary["unit"], args.output))


def main(argv=None):
    parser = build_parser()
    args = parser.parse_args(argv)
    try:
        run(args)
    except UsageError as error:
        return _fail(error, EXIT_USAGE)
    except FileNotFoundError as error:
        return _fail(error, EXIT_INPUT)
    except FileExistsError as error:
        return _fail(error, EXIT_WRITE)
    except TypeError as error:
        return _fail(error, EXIT_FRAMES)
    except SourceError as error:
        return _fail(error, EXIT_INPUT)
    except ValueError as error:
        return _fail(error, EXIT_FLOW)
    except RuntimeError as error:
        return _fail(error, EXIT_FLOW)
    except OSError as error:
        return _fail(error, EXIT_WRITE)
    except KeyboardInterrupt:
        return _fail("interrupted; run again with --resume to finish", EXIT_INTERRUPTED)
    return EXIT_OK


def _fail(error, status):
    text = " ".join(str(error).split())
    print("drevlin: %s" % text, file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
