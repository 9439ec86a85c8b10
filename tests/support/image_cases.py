# SPDX-License-Identifier: GPL-3.0-or-later
"""What the whole-program scripts on images share: a failed expectation as
an exception, its two checks, and the run of one named case in a scratch
folder of its own (exit status 0 when it passes, 1 when it fails, 77 when
sfdisk, which makes the images, is missing)."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

SKIP = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r}\n  got      {actual!r}")


def attach_loop(path, sector_size, partscan=False):
    """A loop device of the image with logical sectors of sector_size bytes
    (its partitions scanned when partscan), or skip (77) when none can be
    attached here. The caller detaches it."""
    if os.geteuid() != 0 or not shutil.which("losetup"):
        print("skipped: needs root and losetup")
        sys.exit(SKIP)
    scan = ["--partscan"] if partscan else []
    attach = subprocess.run(["losetup", "--find", "--show", *scan, "--sector-size", str(sector_size), path],
                            capture_output=True, text=True)
    if attach.returncode != 0:
        print("skipped: cannot attach a loop device: " + attach.stderr.strip())
        sys.exit(SKIP)
    return attach.stdout.strip()


def run_case(names, case, prefix):
    """Runs the function case_CASE of the script's names in a new scratch
    folder, which is removed afterwards (files a case made unreadable too)."""
    cases = {name[len("case_"):]: f for name, f in names.items() if name.startswith("case_")}
    if case not in cases:
        print(f"unknown case {case}; cases: {', '.join(cases)}")
        sys.exit(2)
    if not shutil.which("sfdisk"):
        print("skipped: sfdisk is missing")
        sys.exit(SKIP)
    scratch = tempfile.mkdtemp(prefix=prefix)
    try:
        cases[case](scratch)
    except Failure as failure:
        print(f"FAIL [{case}]: {failure}")
        sys.exit(1)
    finally:
        for root, _, files in os.walk(scratch):
            for name in files:
                try:
                    os.chmod(os.path.join(root, name), stat.S_IRUSR | stat.S_IWUSR)
                except OSError:
                    pass
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"ok [{case}]")
