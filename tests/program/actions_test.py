#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vastrel-image's actions as whole-program runs on images made with sfdisk:
    actions_test.py VASTREL_IMAGE SCHEMA CASE
Each case checks the exit status and the image byte for byte; the JSON of
every outcome is checked against the schema's result; the restore's question
is answered in a pseudo-terminal; the file of --restore-file is refused as a
link or no regular file. Exit status 0 when the case passes, 1 when it
fails, 77 when it cannot run here."""

import hashlib
import json
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from image_cases import SKIP, Failure, attach_loop, check, equal, run_case  # noqa: E402

PROGRAM, SCHEMA_PATH, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
SECTOR = 512
INDEX = 2045  # entry 1 starts at 2048

LAYOUT = """label: dos
label-id: 0x1234abcd
start=2048, size=8192, type=83, bootable
start=10240, size=8192, type=7
start=18432, size=4096, type=ee
"""




def make_image(scratch, name="disk.img"):
    path = os.path.join(scratch, name)
    with open(path, "wb") as f:
        f.truncate(16 * 1024 * 1024)
    subprocess.run(["sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", path], input=LAYOUT.encode(), check=True,
                   stdout=subprocess.DEVNULL)
    return path


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def sector(path, number):
    return contents(path)[number * SECTOR:(number + 1) * SECTOR]


def digest(path):
    return hashlib.sha256(contents(path)).hexdigest()


def run(args, stdin=subprocess.DEVNULL):
    result = subprocess.run([PROGRAM, *args], capture_output=True, text=True, stdin=stdin, timeout=30,
                            env={**os.environ, "LC_ALL": "C.UTF-8", "DISPLAY": ""})
    return result


SCHEMA = json.load(open(SCHEMA_PATH))
jsonschema.Draft202012Validator.check_schema(SCHEMA)
LISTING = jsonschema.Draft202012Validator(SCHEMA)
# The result is the schema's #/$defs/result, found through the schema's $id.
try:
    import referencing
    import referencing.jsonschema

    RESULT = jsonschema.Draft202012Validator(
        {"$ref": SCHEMA["$id"] + "#/$defs/result"},
        registry=referencing.Registry().with_resource(
            SCHEMA["$id"], referencing.jsonschema.DRAFT202012.create_resource(SCHEMA)))
except ImportError:  # jsonschema before 4.18 (Debian 12)
    RESULT = jsonschema.Draft202012Validator({"$ref": SCHEMA["$id"] + "#/$defs/result"},
                                             resolver=jsonschema.RefResolver.from_schema(SCHEMA))


def validate(text):
    document = json.loads(text)
    errors = list(RESULT.iter_errors(document))
    check(not errors, "JSON does not match the schema's result: " + "; ".join(e.message for e in errors[:3]))
    return document


# A table of cases: the arguments, the status, what the image must hold
# afterwards (a function of the image before, or None: unchanged), the
# outcomes of the steps in the JSON.
def active_two(before):
    data = bytearray(before)
    data[446] = 0x00
    data[462] = 0x80
    return bytes(data)


def hidden_two(before):
    data = bytearray(before)
    data[466] = 0x17
    return bytes(data)


def case_image_bytes(scratch):
    cases = [
        (["--set-active", "2"], 0, active_two, ["done"]),
        (["--set-active", "1"], 0, None, ["unchanged"]),
        (["--dry-run", "--set-active", "2", "--hide", "2", "--backup"], 0, None,
         ["would-change", "would-change", "would-change"]),
        (["--hide", "2"], 0, hidden_two, ["done"]),
        (["--unhide", "2"], 0, None, ["unchanged"]),
        (["--hide", "3"], 1, None, ["refused"]),
        (["--set-active", "2", "--hide", "3", "--hide", "2"], 1, active_two, ["done", "refused", "not-run"]),
    ]
    for args, status, change, outcomes in cases:
        path = make_image(scratch)
        before = contents(path)
        result = run(["--json", *args, path])
        equal(result.returncode, status, f"status of {args} ({result.stderr})")
        document = validate(result.stdout)
        equal([step["outcome"] for step in document["steps"]], outcomes, f"outcomes of {args}")
        equal(document["changed"], "done" in outcomes or "would-change" in outcomes, f"changed of {args}")
        after = contents(path)
        if change is None:
            check(after == before, f"{args} changed the image")
        else:
            equal(after[:SECTOR], change(before[:SECTOR]), f"sector 0 after {args}")
            check(after[SECTOR:] == before[SECTOR:], f"{args} wrote beyond sector 0")
        if status == 1:
            check(result.stderr.startswith(f"vastrel-image: '{path}': ") and result.stderr.count("\n") == 1,
                  f"not one line naming the disk: {result.stderr!r}")
        else:
            equal(result.stderr, "", f"standard error of {args}")


def case_backup_and_restore(scratch):
    path = make_image(scratch)
    original = sector(path, 0)
    result = run(["--json", "--backup", "--set-active", "2", path])
    equal(result.returncode, 0, "status of the backup " + result.stderr)
    document = validate(result.stdout)
    equal(document["steps"][0]["slot"], 1, "the backup's slot")
    equal(sector(path, INDEX - 1), original, "slot 1")
    # Restored from the slot: sector 0 is the table saved.
    result = run(["--json", "--restore", "1", "--yes", path])
    equal(result.returncode, 0, "status of the restore " + result.stderr)
    validate(result.stdout)
    equal(sector(path, 0), original, "sector 0 after the restore")
    # The table gone: the area is found by its signature and restored from.
    data = bytearray(original)
    data[446:510] = bytes(64)
    with open(path, "r+b") as f:
        f.write(data)
    listing = json.loads(run(["--list", "--json", path]).stdout)
    equal(listing["area"]["state"], "found", "the area's state once the table is gone")
    result = run(["--restore", "1", "--yes", path])
    equal(result.returncode, 0, "status of the restore from the area found " + result.stderr)
    equal(sector(path, 0), original, "sector 0 after the restore from the area found")


def case_restore_file(scratch):
    path = make_image(scratch)
    saved = os.path.join(scratch, "saved")
    os.mkdir(saved)
    equal(run(["--export", saved, path]).returncode, 0, "the export")
    original = sector(path, 0)
    equal(run(["--set-active", "2", path]).returncode, 0, "the change")
    changed = contents(path)
    mbr = os.path.join(saved, "mbr.bin")
    # --table-only keeps the boot code; both write sector 0 alone.
    data = bytearray(original)
    data[0:440] = bytes(range(256)) + bytes(184)
    with open(mbr, "wb") as f:
        f.write(data)
    result = run(["--restore-file", mbr, "--table-only", "--yes", path])
    equal(result.returncode, 0, "status of the table-only restore " + result.stderr)
    equal(sector(path, 0), changed[:446] + original[446:], "sector 0 after the table-only restore")
    result = run(["--restore-file", mbr, "--yes", path])
    equal(result.returncode, 0, "status of the restore " + result.stderr)
    equal(sector(path, 0), bytes(data), "sector 0 after the restore")
    check(contents(path)[SECTOR:] == changed[SECTOR:], "the restore wrote beyond sector 0")
    before = digest(path)
    refused = []
    link = os.path.join(scratch, "link.bin")
    os.symlink(mbr, link)
    linked_folder = os.path.join(scratch, "linked")
    os.symlink(saved, linked_folder)
    fifo = os.path.join(scratch, "fifo")
    os.mkfifo(fifo)
    long = os.path.join(scratch, "long.bin")
    with open(long, "wb") as f:
        f.write(bytes(data) + b"\0")
    unsigned = os.path.join(scratch, "unsigned.bin")
    with open(unsigned, "wb") as f:
        f.write(bytes(data[:510]) + b"\0\0")
    cases = [(fifo, "is not a regular file"), (long, "holds 513 bytes"), (unsigned, "holds no MBR"),
             (scratch, "is not a regular file")]
    if os.geteuid() == 0:
        cases += [(link, "leads through the symbolic link"),
                  (os.path.join(linked_folder, "mbr.bin"), "leads through the symbolic link")]
    for file, part in cases:
        result = run(["--restore-file", file, "--yes", path])
        equal(result.returncode, 1, f"status for {file}")
        check(part in result.stderr, f"{file}: {part!r} not in {result.stderr!r}")
        refused.append(file)
    equal(digest(path), before, "the image after the refusals")


def answer_in_pty(path, key):
    """Runs a restore of slot 1 in a pseudo-terminal, types `key` at the
    question: the exit status and what the terminal showed."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["LC_ALL"] = "C.UTF-8"
        os.environ["DISPLAY"] = ""
        os.execv(PROGRAM, [PROGRAM, "--restore", "1", path])
    shown = b""
    deadline = time.monotonic() + 20
    while b"Ja/Nee" not in shown and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            shown += os.read(fd, 4096)
    check(b"Ja/Nee" in shown, f"no question: {shown!r}")
    time.sleep(0.1)  # the terminal set to take a key as it is typed
    os.write(fd, key)
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            continue
        try:
            more = os.read(fd, 4096)
        except OSError:
            break
        if not more:
            break
        shown += more
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), shown.decode(errors="replace")


def case_question(scratch):
    for key, restored in [(b"J", True), (b"j", True), (b"N", False), (b"\r", False), (b"\x1b", False),
                          (b"\x1b[A", False)]:
        path = make_image(scratch)
        original = sector(path, 0)
        equal(run(["--backup", "--set-active", "2", path]).returncode, 0, "the backup and the change")
        changed = contents(path)
        status, shown = answer_in_pty(path, key)
        equal(status, 0 if restored else 1, f"status after {key!r} ({shown!r})")
        check("Put back slot 1" in shown, f"the question: {shown!r}")
        check(("Ja\r\n" if restored else "Nee\r\n") in shown, f"the answer shown after {key!r}: {shown!r}")
        if restored:
            equal(sector(path, 0), original, f"sector 0 after {key!r}")
        else:
            check(contents(path) == changed, f"{key!r} changed the image")
    # Standard input a pipe: --yes is needed, and without it nothing is read.
    path = make_image(scratch)
    equal(run(["--backup", "--set-active", "2", path]).returncode, 0, "the backup and the change")
    changed = contents(path)
    result = run(["--restore", "1", path], stdin=subprocess.PIPE)
    equal(result.returncode, 1, "status without --yes")
    check("give --yes" in result.stderr, result.stderr)
    check(contents(path) == changed, "the restore without --yes changed the image")
    result = subprocess.run([PROGRAM, "--restore", "1", "--yes", path], input="N\n", capture_output=True, text=True,
                            timeout=30)
    equal(result.returncode, 0, "status with --yes " + result.stderr)
    check(contents(path) != changed, "the restore with --yes did not change the image")


def case_loop_device(scratch):
    """On a loop device the test attaches with partition scanning: the kernel
    is told, so that the partitions of a table put back from a file show."""
    if os.geteuid() != 0 or not shutil.which("losetup"):
        print("skipped: needs root and losetup")
        sys.exit(SKIP)
    path = make_image(scratch)
    other = os.path.join(scratch, "other.img")
    with open(other, "wb") as f:
        f.truncate(16 * 1024 * 1024)
    subprocess.run(["sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", other],
                   input=b"start=2048, size=4096, type=83\n", check=True, stdout=subprocess.DEVNULL)
    table = os.path.join(scratch, "table.bin")
    with open(table, "wb") as f:
        f.write(sector(other, 0))
    attach = subprocess.run(["losetup", "--find", "--show", "--partscan", path], capture_output=True, text=True)
    if attach.returncode != 0:
        print("skipped: cannot attach a loop device: " + attach.stderr.strip())
        sys.exit(SKIP)
    device = attach.stdout.strip()
    name = os.path.basename(device)
    try:
        # /sys shows the kernel's partitions at once (no udev needed).
        partitions = lambda: sorted(p for p in os.listdir(f"/sys/block/{name}") if p.startswith(name + "p"))
        scanned = partitions() == [name + "p1", name + "p2", name + "p3"]
        result = run(["--set-active", "2", device])
        equal(result.returncode, 0, "status of --set-active on the loop device " + result.stderr)
        with open(device, "rb") as f:
            mbr = f.read(SECTOR)
        equal((mbr[446], mbr[462]), (0, 0x80), "the boot indicators on the loop device")
        result = run(["--restore-file", table, "--yes", device])
        equal(result.returncode, 0, "status of --restore-file on the loop device " + result.stderr)
        with open(device, "rb") as f:
            equal(f.read(SECTOR), sector(other, 0), "sector 0 of the loop device after the restore")
        if not scanned:
            print(f"note: the kernel shows no partitions of {device} here: its view is not checked")
            return
        equal(partitions(), [name + "p1"], "the kernel's partitions after the restore")
        with open(f"/sys/block/{name}/{name}p1/size") as f:
            equal(f.read().strip(), "4096", "the size of the partition the kernel shows")
    finally:
        subprocess.run(["losetup", "--detach", device], check=False)



def case_convert_sector_size(scratch):
    """Both ways a table comes to count the other unit, on loop devices the
    test attaches: converted, after which partx, blkid and a mount of the
    ext4 file system at entry 1 agree, and the old sector 0 is in its file."""
    for tool in ("mkfs.ext4", "partx", "blkid", "mount"):
        if not shutil.which(tool):
            print(f"skipped: needs {tool}")
            sys.exit(SKIP)
    for table, drive in [(512, 4096), (4096, 512)]:
        path = os.path.join(scratch, f"table{table}.img")
        with open(path, "wb") as f:
            f.truncate(64 << 20)
        start, size = (2048, 32768) if table == 512 else (256, 4096)  # 1 MiB in, 16 MiB
        layout = f"label: dos\nstart={start}, size={size}, type=83\n".encode()
        made = attach_loop(path, table, partscan=True)
        try:
            subprocess.run(["sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", made], input=layout, check=True,
                           stdout=subprocess.DEVNULL)
        finally:
            subprocess.run(["losetup", "--detach", made], check=False)
        subprocess.run(["mkfs.ext4", "-q", "-F", "-b", "4096", "-E", "offset=1048576", path, "16384k"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        old = contents(path)[:SECTOR]
        saved = os.path.join(scratch, f"saved{table}")
        os.mkdir(saved)
        device = attach_loop(path, drive, partscan=True)
        try:
            before = digest(path)
            result = run(["--convert-sector-size", "--export", saved, "--dry-run", device])
            equal(result.returncode, 0, "status of the dry run " + result.stderr)
            check("--convert-sector-size: would be done (dry run)" in result.stdout, result.stdout)
            equal(digest(path), before, "the image after the dry run")
            equal(os.listdir(saved), [], "the files of the dry run")
            image = contents(path)
            result = run(["--convert-sector-size", "--export", saved, "--yes", device])
            equal(result.returncode, 0, "status of the conversion " + result.stderr)
            equal(os.listdir(saved), [f"mbr-{table}.bin"], "the copy of sector 0")
            equal(contents(os.path.join(saved, f"mbr-{table}.bin")), old, "the copy of sector 0")
            new = contents(path)
            equal(new[SECTOR:drive], image[SECTOR:drive], "the rest of sector 0")
            check(new[drive:] == image[drive:], "nothing but sector 0 written")
            equal(new[446 + 1:446 + 4], b"\xfe\xff\xff", "entry 1's first CHS address")
            shown = subprocess.run(["partx", "--show", "--noheadings", "--output", "START,SECTORS", device],
                                   capture_output=True, text=True, check=True).stdout.split()
            # partx counts 512-byte sectors whatever the device's: 1 MiB in, 16 MiB.
            equal(shown, ["2048", "32768"], "partx's entry 1")
            subprocess.run(["partx", "--update", device], check=False, stderr=subprocess.DEVNULL)
            partition = device + "p1"
            for _ in range(50):
                if os.path.exists(partition):
                    break
                time.sleep(0.1)
            if not os.path.exists(partition):
                print(f"note: the kernel shows no partition of {device} here: blkid and mount not checked")
                continue
            kind = subprocess.run(["blkid", "-p", "-o", "value", "-s", "TYPE", partition], capture_output=True,
                                  text=True).stdout.strip()
            equal(kind, "ext4", "blkid on the partition")
            mountpoint = os.path.join(scratch, f"mnt{table}")
            os.mkdir(mountpoint)
            mounted = subprocess.run(["mount", "-o", "ro", partition, mountpoint], capture_output=True, text=True)
            equal(mounted.returncode, 0, "the mount of the partition " + mounted.stderr)
            try:
                check(os.path.isdir(os.path.join(mountpoint, "lost+found")), "the ext4 file system's lost+found")
            finally:
                subprocess.run(["umount", mountpoint], check=False)
        finally:
            subprocess.run(["losetup", "--detach", device], check=False)


if __name__ == "__main__":
    run_case(globals(), CASE, "vastrel-actions-")
