#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""vastrel-image's read-only modes as whole-program runs on images made with sfdisk:
    listing_test.py VASTREL_IMAGE SCHEMA CASE
--list, --list --json (checked against the JSON Schema) and --export DIR on a
plain disk, six backups that differ in each field, an empty area, foreign
areas, a GPT disk, unreadable disks, a read-only image, an existing file in
DIR, and a DIR that is a symbolic link. Every case also checks that the image is unchanged byte for byte.
Exit status 0 when the case passes, 1 when it fails, 77 when it cannot run
here (a tool it needs is missing)."""

import hashlib
import json
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from image_cases import SKIP, Failure, attach_loop, check, equal, run_case  # noqa: E402

PROGRAM, SCHEMA_PATH, CASE = sys.argv[1], sys.argv[2], sys.argv[3]
SECTOR = 512
ARROW = "\u2192"




# ---------------------------------------------------------------- images


def sfdisk_image(path, size, layout):
    with open(path, "wb") as f:
        f.truncate(size)
    subprocess.run(["sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", path], input=layout.encode(), check=True,
                   stdout=subprocess.DEVNULL)


def read_sector(path, number):
    with open(path, "rb") as f:
        f.seek(number * SECTOR)
        return f.read(SECTOR)


def write_sector(path, number, data):
    assert len(data) == SECTOR
    with open(path, "r+b") as f:
        f.seek(number * SECTOR)
        f.write(data)


def digest(path):
    """sha256 over the image's size and its data, read extent by extent: the
    images are sparse, and a write into a hole makes a new extent."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        fd = f.fileno()
        size = os.fstat(fd).st_size
        h.update(str(size).encode())
        at = 0
        while at < size:
            try:
                start = os.lseek(fd, at, os.SEEK_DATA)
            except OSError:
                break  # only a hole is left
            end = os.lseek(fd, start, os.SEEK_HOLE)
            f.seek(start)
            h.update(str(start).encode())
            h.update(f.read(end - start))
            at = end
    return h.hexdigest()


def entry_offset(n):
    return 446 + 16 * (n - 1)


def with_entry(mbr, n, **fields):
    """mbr with fields of entry n changed: boot, first_chs, type, last_chs, start, sectors."""
    data = bytearray(mbr)
    e = entry_offset(n)
    layout = {"boot": (0, "B"), "type": (4, "B"), "start": (8, "<I"), "sectors": (12, "<I")}
    for name, value in fields.items():
        if name in ("first_chs", "last_chs"):
            at = e + (1 if name == "first_chs" else 5)
            data[at:at + 3] = value.to_bytes(3, "little")
        else:
            offset, form = layout[name]
            struct.pack_into(form, data, e + offset, value)
    return bytes(data)


def index_sector(count_byte, descriptions):
    data = bytearray(SECTOR)
    data[0:13] = b"Vastrel-2010 "
    data[13] = count_byte
    for slot, text in enumerate(descriptions, start=1):
        data[16 * slot:16 * slot + 16] = text.encode() if isinstance(text, str) else text
    return bytes(data)


PLAIN_LAYOUT = """label: dos
label-id: 0x1234abcd
start=2048, size=40000, type=c, bootable
start=42048, size=4194304, type=1c
start=4236352, size=2000, type=5
start=4238352, size=20000, type=83
"""
IMAGE_SIZE = 4258352 * SECTOR  # just past the end of entry 4 (sparse)
INDEX = 2048 - 3


def plain_image(scratch):
    path = os.path.join(scratch, "disk.img")
    sfdisk_image(path, IMAGE_SIZE, PLAIN_LAYOUT)
    return path


# Slot k's contents and description, slot 1 the oldest. Each differs from the
# current MBR in its own fields.
def six_backups(mbr):
    boot_code = bytearray(mbr)
    boot_code[0:3] = b"\xeb\x63\x90"
    boot_code[440:444] = b"\x01\x02\x03\x04"
    slots = [
        (mbr, b"01-02-2024 08:15"),                                            # identical
        (with_entry(mbr, 1, boot=0x00), b"02-02-2024 09:30"),                 # entry 1 no longer active
        (with_entry(mbr, 2, type=0x0c, boot=0x80), b"03-02-2024 10:45"),      # hidden cleared, becomes active
        (with_entry(mbr, 4, start=4300000, sectors=30000), b"04-02-2024 23:59"),
        (with_entry(mbr, 3, type=0x0f, first_chs=0x010203, last_chs=0xfeffff), b"31-12-2025 00:00"),
        (bytes(boot_code), b"\x01\x02\x7f \x82t\x82 99-99-99"),                # not a date
    ]
    return slots


def write_six_backups(path):
    mbr = read_sector(path, 0)
    slots = six_backups(mbr)
    for k, (contents, _) in enumerate(slots, start=1):
        write_sector(path, INDEX - k, contents)
    write_sector(path, INDEX, index_sector(ord("6"), [d for _, d in slots]))
    return mbr, slots


# ---------------------------------------------------------------- running


def run(*args, user=None, cwd=None):
    command = [PROGRAM, *args]
    if user is not None:
        command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", *command]
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env["LC_ALL"] = "C.UTF-8"
    result = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL, timeout=30, env=env, cwd=cwd)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


SCHEMA = json.load(open(SCHEMA_PATH))
jsonschema.Draft202012Validator.check_schema(SCHEMA)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)


def listing(path, user=None):
    """--list and --list --json of the image, both status 0, the JSON valid; the image unchanged."""
    before = digest(path)
    status, text, err = run("--list", path, user=user)
    equal((status, err), (0, ""), "--list status and stderr")
    status, out, err = run("--list", "--json", path, user=user)
    equal((status, err), (0, ""), "--list --json status and stderr")
    data = json.loads(out)
    errors = sorted(VALIDATOR.iter_errors(data), key=str)
    check(not errors, "JSON does not match the schema: " + "; ".join(e.message for e in errors[:3]))
    equal(digest(path), before, "the image after listing (sha256)")
    return text, data


def expect_failure(args, status, stderr_part):
    got_status, out, err = run(*args)
    equal(got_status, status, f"exit status of {args}")
    equal(out, "", "stdout")
    check(stderr_part in err, f"stderr {err!r} lacks {stderr_part!r}")


# ---------------------------------------------------------------- cases


def case_plain(scratch):
    path = plain_image(scratch)
    text, data = listing(path)
    expected = f"""Disk {path}
  512-byte sectors, {IMAGE_SIZE} bytes (2.0 GiB)

Partition table (sector 0)
  #  active  type  kind               hidden  first sector  sectors  size
  1  *       0x0c  Primaire partitie  no              2048    40000  0 GB (0.0 GiB)
  2          0x1c  Primaire partitie  yes            42048  4194304  2 GB (2.0 GiB)
  3          0x05  Extended partitie  no           4236352     2000  0 GB (0.0 GiB)
  4          0x83  -                  no           4238352    20000  0 GB (0.0 GiB)

Backup area
  sectors 2039 to 2045: index sector 2045, slot 1 in sector 2044 down to slot 6 in sector 2039
  empty (the program claims it when it starts; listing leaves it as it is)
"""
    equal(text, expected, "the listing")
    equal(data["format"], 1, "format")
    equal(data["disk"], {"path": path, "sector_size": 512, "bytes": IMAGE_SIZE, "gib": 2.0, "read_only": False}, "disk")
    equal([(e["number"], e["active"], e["type"], e["kind"], e["hidden"], e["start"], e["sectors"], e["bytes"],
            e["size_gb"]) for e in data["entries"]],
          [(1, True, 0x0c, "Primaire partitie", False, 2048, 40000, 40000 * 512, 0),
           (2, False, 0x1c, "Primaire partitie", True, 42048, 4194304, 4194304 * 512, 2),
           (3, False, 0x05, "Extended partitie", False, 4236352, 2000, 2000 * 512, 0),
           (4, False, 0x83, None, False, 4238352, 20000, 20000 * 512, 0)], "entries")
    equal(data["first_start"], 2048, "first_start")
    equal(data["area"], {"state": "empty", "reason": None, "index_sector": 2045, "lowest_sector": 2039, "count": 0,
                         "count_byte": None, "slot_with_data": None, "entry": None, "unreadable_sector": None,
                         "entry_1": None, "found_by_signature": []},
          "area")
    equal(data["backups"], [], "backups")


def case_six_backups(scratch):
    path = plain_image(scratch)
    mbr, slots = write_six_backups(path)
    text, data = listing(path)
    equal(data["area"]["state"], "usable", "area state")
    equal(data["area"]["count"], 6, "count")
    equal([b["slot"] for b in data["backups"]], [6, 5, 4, 3, 2, 1], "slots, newest first")
    equal([b["sector"] for b in data["backups"]], [2039, 2040, 2041, 2042, 2043, 2044], "slot sectors")
    by_slot = {b["slot"]: b for b in data["backups"]}
    d = lambda entry, field, old, new: {"entry": entry, "field": field, "from": old, "to": new}
    expected = {
        1: ([], True, True, True),
        2: ([d(1, "boot_indicator", 0x80, 0x00)], True, True, False),
        3: ([d(2, "boot_indicator", 0x00, 0x80), d(2, "type", 0x1c, 0x0c)], True, True, False),
        4: ([d(4, "start", 4238352, 4300000), d(4, "sectors", 20000, 30000)], True, True, False),
        5: None,  # CHS values depend on sfdisk's geometry: checked below
        6: ([], False, False, False),
    }
    for slot, want in expected.items():
        if want is None:
            continue
        b = by_slot[slot]
        equal((b["differences"], b["boot_code_same"], b["signature_same"], b["identical"]), want, f"slot {slot}")
    five = by_slot[5]["differences"]
    old3 = mbr[entry_offset(3):entry_offset(3) + 16]
    equal(five, [d(3, "first_chs", int.from_bytes(old3[1:4], "little"), 0x010203), d(3, "type", 0x05, 0x0f),
                 d(3, "last_chs", int.from_bytes(old3[5:8], "little"), 0xfeffff)], "slot 5")
    equal([b["damaged"] for b in data["backups"]], [False] * 6, "no backup damaged")
    equal(by_slot[1]["date"], "01-02-2024 08:15", "date of slot 1")
    # Control bytes and code page 437 letters as the screen shows them.
    equal(by_slot[6]["date"], "\u263a\u263b\u2302 \u00e9t\u00e9 99-99-99", "description of slot 6")

    for line in [
        "  slot 6 (sector 2039), dated \u263a\u263b\u2302 \u00e9t\u00e9 99-99-99:",
        "    boot code (bytes 0\u2013445): differs",
        "    disk signature (bytes 440\u2013443): differs (0x1234abcd " + ARROW + " 0x04030201)",
        "  slot 5 (sector 2040), dated 31-12-2025 00:00:",
        "    entry 3: type 0x05 " + ARROW + " 0x0f",
        "    entry 3: CHS of the last sector 0x%06x %s 0xfeffff" % (int.from_bytes(old3[5:8], "little"), ARROW),
        "    entry 4: start 4238352 " + ARROW + " 4300000",
        "    entry 4: sectors 20000 " + ARROW + " 30000",
        "    entry 2: becomes active",
        "    entry 2: hidden bit cleared (0x1c " + ARROW + " 0x0c)",
        "    entry 1: no longer active",
        "    boot code (bytes 0\u2013445): the same",
        "    disk signature (bytes 440\u2013443): the same",
        "  slot 1 (sector 2044), dated 01-02-2024 08:15: identical to the current MBR",
    ]:
        check(line + "\n" in text, f"the listing lacks the line {line!r}:\n{text}")
    order = [text.index(f"  slot {k} (") for k in (6, 5, 4, 3, 2, 1)]
    equal(order, sorted(order), "backups in the text, newest first")


def case_hidden_set(scratch):
    # The other direction of the hidden bit and of the active flag.
    path = plain_image(scratch)
    mbr = read_sector(path, 0)
    write_sector(path, INDEX - 1, with_entry(mbr, 1, type=0x1c, boot=0x00))
    write_sector(path, INDEX, index_sector(ord("1"), [b"05-05-2025 05:05"]))
    text, data = listing(path)
    equal(data["backups"][0]["differences"],
          [{"entry": 1, "field": "boot_indicator", "from": 0x80, "to": 0},
           {"entry": 1, "field": "type", "from": 0x0c, "to": 0x1c}], "differences")
    check("    entry 1: hidden bit set (0x0c " + ARROW + " 0x1c)\n" in text, text)
    check("    entry 1: no longer active\n" in text, text)


def case_damaged(scratch):
    # A slot overwritten with other bytes (no 0x55 0xAA at its end) is marked
    # as damaged; the one beside it is not.
    path = plain_image(scratch)
    mbr = read_sector(path, 0)
    noise = bytes((k * 151 + 7) % 256 for k in range(SECTOR))
    check(noise[510:512] != b"\x55\xaa", "the noise ends in the boot signature")
    write_sector(path, INDEX - 1, with_entry(mbr, 1, boot=0x00))
    write_sector(path, INDEX - 2, noise)
    write_sector(path, INDEX, index_sector(ord("2"), [b"01-03-2024 10:00", b"02-03-2024 11:00"]))
    text, data = listing(path)
    equal([(b["slot"], b["readable"], b["damaged"]) for b in data["backups"]], [(2, True, True), (1, True, False)],
          "slots, readable, damaged")
    for line in [
        "  slot 2 (sector 2043), dated 02-03-2024 11:00: damaged: bytes 510\u2013511 are not 0x55 0xAA, so the program "
        "does not put it back",
        "  slot 1 (sector 2044), dated 01-03-2024 10:00:",
        "    entry 1: no longer active",
    ]:
        check(line + "\n" in text, f"the listing lacks the line {line!r}:\n{text}")


def case_cut_rotation(scratch):
    # A rotation cut short while it moved slot 3: the index lists that slot
    # under 16 blanks. The listing says so and shows it as no dated backup.
    path = plain_image(scratch)
    mbr, slots = write_six_backups(path)
    descriptions = [d for _, d in slots]
    descriptions[2] = b" " * 16
    write_sector(path, INDEX, index_sector(ord("6"), descriptions))
    text, data = listing(path)
    equal([(b["slot"], b["in_transit"]) for b in data["backups"]],
          [(6, False), (5, False), (4, False), (3, True), (2, False), (1, False)], "slots in transit")
    line = ("  slot 3 (sector 2042): no date: a rotation was cut short here, so the slot holds no dated backup and "
            "the program does not offer it\n")
    check(line in text, f"the listing lacks the line {line!r}:\n{text}")
    check("slot 3 (sector 2042), dated" not in text, text)


def case_empty_area_untouched(scratch):
    # The interactive program claims an empty area at start; listing and
    # exporting must not: the whole image stays as it was, byte for byte.
    path = plain_image(scratch)
    before = digest(path)
    listing(path)
    out_dir = os.path.join(scratch, "out")
    os.mkdir(out_dir)
    status, _, err = run("--export", out_dir, path)
    equal((status, err), (0, ""), "--export status and stderr")
    equal(digest(path), before, "the image (sha256)")
    equal(read_sector(path, INDEX), bytes(SECTOR), "the index sector")


def case_foreign(scratch):
    cases = [
        ("signature", lambda p: write_sector(p, INDEX, b"Vastrel-2010\0" + bytes(SECTOR - 13)),
         {"reason": "signature", "slot_with_data": None},
         'foreign: the index sector 2045 does not begin with "Vastrel-2010 "'),
        ("other letter case", lambda p: write_sector(p, INDEX, b"vastrel-2010 1" + bytes(SECTOR - 14)),
         {"reason": "signature", "slot_with_data": None}, "foreign: the index sector 2045 does not begin"),
        ("count 7", lambda p: write_sector(p, INDEX, index_sector(ord("7"), [])),
         {"reason": "count", "count_byte": 0x37, "slot_with_data": None},
         "foreign: the count byte is 0x37, more than 6 backups"),
        ("count byte 0x00 above three dated slots",
         lambda p: write_sector(p, INDEX, index_sector(0, ["01-01-2020 01:01", "02-02-2020 02:02", "03-03-2020 03:03"])),
         {"reason": "count", "count_byte": 0, "slot_with_data": None},
         "foreign: the count byte is 0x00, not a digit from 0 to 6"),
        ("count byte ':'", lambda p: write_sector(p, INDEX, index_sector(ord(":"), [])),
         {"reason": "count", "count_byte": 0x3A, "slot_with_data": None},
         "foreign: the count byte is 0x3a, not a digit from 0 to 6"),
        ("count byte 0xff", lambda p: write_sector(p, INDEX, index_sector(0xFF, [])),
         {"reason": "count", "count_byte": 0xFF, "slot_with_data": None},
         "foreign: the count byte is 0xff, not a digit from 0 to 6"),
        ("data in slot 4", lambda p: write_sector(p, INDEX - 4, bytes(100) + b"\x01" + bytes(SECTOR - 101)),
         {"reason": "slot-data", "slot_with_data": 4},
         "foreign: the index sector is empty but slot 4 (sector 2041) holds data"),
    ]
    for name, damage, fields, line in cases:
        path = plain_image(scratch)
        damage(path)
        text, data = listing(path)
        equal(data["area"]["state"], "foreign", f"{name}: state")
        equal({k: data["area"][k] for k in fields}, fields, f"{name}: area")
        equal(data["backups"], [], f"{name}: backups")
        check("  " + line in text, f"{name}: the listing lacks {line!r}:\n{text}")
        os.remove(path)


def case_first_start(scratch):
    # Where the area cannot be placed at all.
    cases = [
        (0, "no-first-partition", "none: entry 1 has no start sector"),
        (9, "no-room", "no room: the first partition starts at sector 9, below sector 10"),
        (2049, "bad-first-start", "none: the first partition start 2049 lies beyond sector 2048"),
        (0x80000000, "bad-first-start", "none: the first partition start 2147483648 lies beyond sector 2048"),
    ]
    for start, state, line in cases:
        path = plain_image(scratch)
        write_sector(path, 0, with_entry(read_sector(path, 0), 1, start=start))
        text, data = listing(path)
        equal((data["area"]["state"], data["area"]["index_sector"]), (state, None), f"start {start}")
        check("  " + line in text, f"start {start}: the listing lacks {line!r}:\n{text}")
        check("Backups, newest first" not in text, f"start {start}: backups listed")
        os.remove(path)


def case_gpt(scratch):
    path = os.path.join(scratch, "gpt.img")
    sfdisk_image(path, 64 * 1024 * 1024, "label: gpt\nstart=2048, size=20000, type=L\n")
    text, data = listing(path)
    e1 = data["entries"][0]
    equal((e1["type"], e1["kind"], e1["start"], e1["hidden"]), (0xEE, None, 1, False), "the protective entry")
    equal(data["area"]["state"], "no-room", "area state")
    check("  1          0xee  -" in text, text)


def case_refused(scratch):
    # Areas another owns, refused as the screen refuses them: inside another
    # entry (here a swap partition below the first), and below a GPT whose
    # protective MBR was replaced by one with an entry from sector 2048.
    inside = os.path.join(scratch, "inside.img")
    sfdisk_image(inside, 64 * 1024 * 1024, "label: dos\nstart=2048, size=40000, type=83\nstart=63, size=1985, type=82\n")
    text, data = listing(inside)
    equal((data["area"]["state"], data["area"]["entry"]), ("inside-partition", 2), "an area inside entry 2")
    check("  refused: it lies inside entry 2\n" in text, text)
    below_gpt = os.path.join(scratch, "gpt.img")
    sfdisk_image(below_gpt, 64 * 1024 * 1024, "label: gpt\nstart=2048, size=20000, type=L\n")
    one = os.path.join(scratch, "one.img")
    sfdisk_image(one, 64 * 1024 * 1024, "label: dos\nstart=2048, size=20000, type=83\n")
    write_sector(below_gpt, 0, read_sector(one, 0))
    text, data = listing(below_gpt)
    equal((data["area"]["state"], data["area"]["entry"]), ("gpt", None), "an area below a GPT header")
    check("  refused: sector 1 holds a GPT header" in text, text)


def case_unreadable(scratch):
    short = os.path.join(scratch, "short.img")
    with open(short, "wb") as f:
        f.write(b"\x55" * 100)
    expect_failure(["--list", short], 1,
                   f"vastrel-image: cannot read sector 0 of '{short}': it is shorter than one sector\n")
    # A read that fails with the system's error is told by that error, not by
    # what the file's size would suggest: the program's own memory, read at
    # address 0 (never mapped), is a regular file of size 0 that fails with EIO.
    expect_failure(["--list", "/proc/self/mem"], 1,
                   "vastrel-image: cannot read sector 0 of '/proc/self/mem': Input/output error\n")
    expect_failure(["--list", "--json", short], 1, "cannot read sector 0")
    out_dir = os.path.join(scratch, "out")
    os.mkdir(out_dir)
    expect_failure(["--export", out_dir, short], 1, "cannot read sector 0")
    equal(os.listdir(out_dir), [], "files exported from an unreadable disk")
    # An area past the end of the image: the disk lists, the area is unreadable.
    cut = plain_image(scratch)
    os.truncate(cut, 2044 * SECTOR)
    text, data = listing(cut)
    equal((data["area"]["state"], data["area"]["unreadable_sector"]), ("unreadable", 2045), "area past the end")
    check("  unreadable: sector 2045 cannot be read\n" in text, text)
    # Not openable: a file without read permission, as a user that may not read it.
    if os.geteuid() == 0 and shutil.which("setpriv"):
        locked = os.path.join(scratch, "locked.img")
        shutil.copy(cut, locked)
        os.chmod(locked, 0o000)
        os.chmod(scratch, 0o755)
        status, out, err = run("--list", locked, user=65534)
        equal((status, out), (1, ""), "an image the user may not read")
        check(f"cannot open '{locked}': Permission denied" in err, err)


def case_export(scratch):
    path = plain_image(scratch)
    write_six_backups(path)
    before = digest(path)
    out_dir = os.path.join(scratch, "out")
    os.mkdir(out_dir)
    status, out, err = run("--export", out_dir, path)
    equal((status, err), (0, ""), "--export status and stderr")
    names = ["mbr.bin", "backup-6.bin", "backup-5-20251231-0000.bin", "backup-4-20240204-2359.bin",
             "backup-3-20240203-1045.bin", "backup-2-20240202-0930.bin", "backup-1-20240201-0815.bin"]
    equal(out.splitlines(), [os.path.join(out_dir, n) for n in names], "the names printed")
    equal(sorted(os.listdir(out_dir)), sorted(names), "the files in DIR")
    sectors = {"mbr.bin": 0, "backup-6.bin": INDEX - 6}
    for name in names[2:]:
        sectors[name] = INDEX - int(name.split("-")[1])
    for name, number in sectors.items():
        equal(open(os.path.join(out_dir, name), "rb").read(), read_sector(path, number), f"{name} against sector {number}")
    equal(digest(path), before, "the image (sha256)")
    # What dd copies, sfdisk reads: the exported MBR is the disk's table.
    dump = subprocess.run(["sfdisk", "--dump", os.path.join(out_dir, "mbr.bin")], capture_output=True, text=True)
    check("start=        2048, size=       40000, type=c, bootable" in dump.stdout, dump.stdout + dump.stderr)


def case_wiped_table(scratch):
    # The four entries of sector 0 wiped (dd if=/dev/zero seek=446 count=64
    # bs=1) over six backups at 2039..2045: the area is found by its
    # signature, listed with each backup against the wiped table, and its
    # backups exported; nothing is written.
    path = plain_image(scratch)
    mbr, slots = write_six_backups(path)
    write_sector(path, 0, mbr[:446] + bytes(64) + mbr[510:])
    before = digest(path)
    text, data = listing(path)
    equal((data["area"]["state"], data["area"]["entry_1"], data["area"]["found_by_signature"]),
          ("found", "no-first-partition", [INDEX]), "area")
    equal((data["area"]["index_sector"], data["area"]["count"]), (INDEX, 6), "the area found")
    equal([b["slot"] for b in data["backups"]], [6, 5, 4, 3, 2, 1], "backups")
    equal(data["backups"][5]["differences"][0], {"entry": 1, "field": "boot_indicator", "from": 0, "to": 0x80},
          "slot 1 against the wiped table")
    check("Backup area\n  found by its signature at sector 2045; entry 1 no longer points at it\n"
          "  sectors 2039 to 2045: index sector 2045, slot 1 in sector 2044 down to slot 6 in sector 2039\n"
          "  usable, backups stored: 6; the program offers only to put them back\n" in text, text)
    out_dir = os.path.join(scratch, "out")
    os.mkdir(out_dir)
    status, out, err = run("--export", out_dir, path)
    equal((status, err), (0, ""), "--export status and stderr")
    equal(len(out.splitlines()), 7, "mbr.bin and the six backups: " + out)
    equal(open(os.path.join(out_dir, "backup-1-20240201-0815.bin"), "rb").read(), slots[0][0], "slot 1 exported")
    equal(digest(path), before, "the image (sha256)")
    # Two areas so found: none is offered, both are named.
    write_sector(path, 1021, index_sector(ord("1"), [b"05-05-2005 05:05"]))
    write_sector(path, 1020, mbr)
    text, data = listing(path)
    equal((data["area"]["state"], data["area"]["found_by_signature"], data["backups"]),
          ("no-first-partition", [1021, INDEX], []), "two areas")
    check("  found by their signature at sectors 1021, 2045; none is offered while more than one is found\n" in text,
          text)


def case_existing_file(scratch):
    path = plain_image(scratch)
    write_six_backups(path)
    out_dir = os.path.join(scratch, "out")
    os.mkdir(out_dir)
    existing = os.path.join(out_dir, "backup-3-20240203-1045.bin")
    with open(existing, "wb") as f:
        f.write(b"keep me")
    expect_failure(["--export", out_dir, path], 1,
                   f"vastrel-image: '{existing}' exists already; nothing was written")
    equal(os.listdir(out_dir), ["backup-3-20240203-1045.bin"], "DIR after the refusal")
    equal(open(existing, "rb").read(), b"keep me", "the existing file")
    # A directory that does not exist: named itself, not a file in it.
    missing = os.path.join(scratch, "missing")
    expect_failure(["--export", missing, path], 1,
                   f"vastrel-image: cannot open the folder '{missing}': No such file or directory\n")


def case_export_link(scratch):
    # DIR a symbolic link (as root, another user's, in a folder that is not
    # sticky, where the kernel follows it for root): refused, nothing written
    # where it points, also when it is given with a trailing slash.
    path = plain_image(scratch)
    write_six_backups(path)
    before = digest(path)
    target = os.path.join(scratch, "elsewhere")
    os.mkdir(target)
    link = os.path.join(scratch, "theirs")
    os.symlink(target, link)
    if os.geteuid() == 0:
        os.lchown(link, 65534, 65534)
    for given in (link, link + "/"):
        expect_failure(["--export", given, path], 1,
                       f"vastrel-image: '{given}' is a symbolic link; nothing was written")
        equal(os.listdir(target), [], f"the files in the folder {given} points to")
    # A link in a folder above DIR, however far up, is not followed either,
    # and the message names it.
    os.makedirs(os.path.join(target, "out", "deeper"))
    for below in ("out", "out/", "out/deeper", "out//deeper"):
        given = os.path.join(link, below)
        expect_failure(["--export", given, path], 1,
                       f"vastrel-image: '{given}' leads through the symbolic link '{link}'; nothing was written")
    equal(os.listdir(os.path.join(target, "out")), ["deeper"], "the folder behind the link")
    equal(os.listdir(os.path.join(target, "out", "deeper")), [], "the folder deeper behind the link")
    # "." or ".." after a folder's name is refused however that folder is
    # reached; the same folder named by itself is written to.
    own = os.path.join(scratch, "own")
    os.makedirs(os.path.join(own, "sub"))
    for given in (link + "/.", link + "/out/..", own + "/.", own + "/sub/..", own + "/./"):
        expect_failure(["--export", given, path], 1,
                       f"vastrel-image: '{given}' ends in '.' or '..'; name the folder itself; nothing was written")
    equal(os.listdir(own), ["sub"], "the folder named with a . or ..")
    status, out, err = run("--export", own, path)
    equal((status, err), (0, ""), f"--export {own}: status and stderr")
    check(os.path.isfile(os.path.join(own, "mbr.bin")), f"{own}/mbr.bin was not written")
    # The working folder and the one above it, as . and .. alone, are written to.
    work = os.path.join(own, "work")
    os.makedirs(os.path.join(work, "sub"))
    for given, cwd in ((".", work), ("..", os.path.join(work, "sub"))):
        status, out, err = run("--export", given, path, cwd=cwd)
        equal((status, err), (0, ""), f"--export {given}: status and stderr")
        written = sorted(name for name in os.listdir(work) if name.endswith(".bin"))
        check("mbr.bin" in written, f"--export {given} wrote no mbr.bin in {work}: {written}")
        for name in written:
            os.remove(os.path.join(work, name))
    equal(digest(path), before, "the image (sha256)")


def case_through_link(scratch):
    # FILE a symbolic link: the listing names the file read and the link, the
    # JSON adds link_target; FILE by its own name, or by a path with .. but no
    # link, names it alone. As root also a link to a loop device attached here.
    path = plain_image(scratch)
    os.makedirs(os.path.join(scratch, "sub"))
    link = os.path.join(scratch, "sub", "myimage.img")
    os.symlink("../disk.img", link)
    text, data = listing(link)
    equal(text.splitlines()[0], f"Disk {path} (through {link})", "the first line through a link")
    equal((data["disk"]["path"], data["disk"].get("link_target")), (link, path), "path and link_target")
    for given in (path, os.path.join(scratch, "sub", "..", "disk.img")):
        text, data = listing(given)
        equal(text.splitlines()[0], f"Disk {given}", f"the first line for {given}")
        check("link_target" not in data["disk"], f"link_target for {given}: {data['disk']}")
    if os.geteuid() != 0 or not shutil.which("losetup"):
        print("note: not root or no losetup: the link to a block device is not tried")
        return
    attach = subprocess.run(["losetup", "--find", "--show", path], capture_output=True, text=True)
    if attach.returncode != 0:
        print("note: cannot attach a loop device: " + attach.stderr.strip())
        return
    device = attach.stdout.strip()
    try:
        to_device = os.path.join(scratch, "device.img")
        os.symlink(device, to_device)
        text, data = listing(to_device)
        equal(text.splitlines()[0], f"Disk {device} (through {to_device})", "the first line through a link to a device")
        equal(data["disk"].get("link_target"), device, "link_target of the link to a device")
    finally:
        subprocess.run(["losetup", "--detach", device], check=False)


def case_read_only_image(scratch):
    path = plain_image(scratch)
    write_six_backups(path)
    os.chmod(path, 0o444)
    text, data = listing(path)
    equal(data["area"]["count"], 6, "count")
    # Root opens a 0444 file for writing too, so the open itself is checked:
    # read only, with a shared lock, and never a write to the image.
    if shutil.which("strace"):
        trace = os.path.join(scratch, "trace")
        # (LeakSanitizer, in the sanitizer build, cannot run under ptrace.)
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=open,openat,flock,write,pwrite64",
                        PROGRAM, "--list", path], check=True, capture_output=True, env=env)
        calls = open(trace).read().splitlines()
        opens = [c for c in calls if f'"{path}"' in c]
        check(opens, "no open of the image in the trace")
        for call in opens:
            check("O_RDONLY" in call and "O_RDWR" not in call and "O_WRONLY" not in call, f"opened so: {call}")
        check(any("LOCK_SH" in c for c in calls), "no shared lock in the trace:\n" + "\n".join(calls))
        check(not any("LOCK_EX" in c or "pwrite64(" in c for c in calls), "a write lock or pwrite:\n" + "\n".join(calls))
    # A user who may only read the image lists it the same, but says that it
    # is read-only to that user (root may write a file of mode 0444).
    if os.geteuid() == 0 and shutil.which("setpriv"):
        equal(data["disk"]["read_only"], False, "read_only for root")
        os.chmod(scratch, 0o755)
        status, user_text, err = run("--list", path, user=65534)
        equal((status, err), (0, ""), "--list as an unprivileged user")
        size_line = text.splitlines()[1]
        equal(user_text, text.replace(size_line + "\n", size_line + ", read-only\n"),
              "the listing as an unprivileged user")
        _, user_data = listing(path, user=65534)
        equal(user_data["disk"]["read_only"], True, "read_only for an unprivileged user")


def traced_listing(path, scratch):
    """The system calls of --list on PATH: its opens of PATH and its reads."""
    trace = os.path.join(scratch, "trace")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=open,openat,pread64,read", PROGRAM, "--list", path],
                   check=True, capture_output=True, env=env)
    calls = open(trace).read().splitlines()
    opens = [c for c in calls if f'"{path}"' in c and "open" in c]
    if not opens:
        return opens, []
    # The reads of the disk: those on its descriptor once it is open (the
    # loader reads the libraries' headers the same way before).
    first = calls.index(opens[0])
    fd = opens[0].rsplit("= ", 1)[1].split()[0]
    reads = [c for c in calls[first:] if f"pread64({fd}," in c]
    return opens, reads


def case_one_descriptor(scratch):
    # A listing opens the disk once, for reading, and reads sector 0, sector 1
    # (the place of a GPT header) and the seven sectors of the area in one:
    # three reads. On an image file and on a loop device attached here.
    if not shutil.which("strace"):
        print("skipped: strace is missing")
        sys.exit(SKIP)
    path = plain_image(scratch)
    write_six_backups(path)
    opens, reads = traced_listing(path, scratch)
    equal(len(opens), 1, "opens of the image:\n" + "\n".join(opens))
    check("O_RDONLY" in opens[0], opens[0])
    equal(len(reads), 3, "reads:\n" + "\n".join(reads))
    check(reads[-1].endswith("= 3584") and ", 3584, 1043968)" in reads[-1], "the seven in one: " + reads[-1])
    if os.geteuid() != 0 or not shutil.which("losetup"):
        print("the loop device part is skipped: needs root and losetup")
        return
    attach = subprocess.run(["losetup", "--find", "--show", path], capture_output=True, text=True)
    if attach.returncode != 0:
        print("the loop device part is skipped: cannot attach a loop device: " + attach.stderr.strip())
        return
    device = attach.stdout.strip()
    try:
        opens, reads = traced_listing(device, scratch)
        equal(len(opens), 1, "opens of the device:\n" + "\n".join(opens))
        check("O_RDONLY" in opens[0] and "O_RDWR" not in opens[0], opens[0])
        equal(len(reads), 3, "reads of the device:\n" + "\n".join(reads))
    finally:
        subprocess.run(["losetup", "--detach", device], check=False)


def case_read_only_device(scratch):
    # A loop device attached read-only (losetup -r), here and detached again:
    # the listing says so.
    if os.geteuid() != 0 or not shutil.which("losetup"):
        print("skipped: needs root and losetup")
        sys.exit(SKIP)
    path = plain_image(scratch)
    attach = subprocess.run(["losetup", "--find", "--show", "--read-only", path], capture_output=True, text=True)
    if attach.returncode != 0:
        print("skipped: cannot attach a loop device: " + attach.stderr.strip())
        sys.exit(SKIP)
    device = attach.stdout.strip()
    try:
        text, data = listing(device)
        equal(data["disk"]["read_only"], True, "read_only")
        check(text.splitlines()[1].endswith(" GiB), read-only"), text)
    finally:
        subprocess.run(["losetup", "--detach", device], check=False)


def case_sector_size(scratch):
    # A loop device with 2048-byte sectors (neither 512 nor 4096), attached
    # here and detached again.
    if os.geteuid() != 0 or not shutil.which("losetup"):
        print("skipped: needs root and losetup")
        sys.exit(SKIP)
    path = plain_image(scratch)
    attach = subprocess.run(["losetup", "--find", "--show", "--sector-size", "2048", path], capture_output=True,
                            text=True)
    if attach.returncode != 0:
        print("skipped: cannot attach a loop device: " + attach.stderr.strip())
        sys.exit(SKIP)
    device = attach.stdout.strip()
    try:
        expect_failure(["--list", device], 1, f"vastrel-image: '{device}' has sectors of 2048 bytes; only 512 is supported")
    finally:
        subprocess.run(["losetup", "--detach", device], check=False)


LARGE_LAYOUT = """label: dos
label-id: 0x1234abcd
start=256, size=1048576, type=c, bootable
start=1048832, size=262144, type=7
"""



def case_large_sectors(scratch):
    # A loop device with 4096-byte sectors whose table sfdisk made through it:
    # every sector number, size and byte count in that unit.
    path = os.path.join(scratch, "large.img")
    with open(path, "wb") as f:
        f.truncate(8 << 30)
    device = attach_loop(path, 4096)
    try:
        subprocess.run(["sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", device], input=LARGE_LAYOUT.encode(),
                       check=True, stdout=subprocess.DEVNULL)
        text, data = listing(device)
        expected = f"""Disk {device}
  4096-byte sectors, {8 << 30} bytes (8.0 GiB)

Partition table (sector 0)
  #  active  type  kind               hidden  first sector  sectors  size
  1  *       0x0c  Primaire partitie  no               256  1048576  4 GB (4.0 GiB)
  2          0x07  Primaire partitie  no           1048832   262144  1 GB (1.0 GiB)
  3          0x00  -                  no                 0        0  0 GB (0.0 GiB)
  4          0x00  -                  no                 0        0  0 GB (0.0 GiB)

Backup area
  sectors 247 to 253: index sector 253, slot 1 in sector 252 down to slot 6 in sector 247
  empty (the program claims it when it starts; listing leaves it as it is)
"""
        equal(text, expected, "the listing")
        equal(data["disk"], {"path": device, "sector_size": 4096, "bytes": 8 << 30, "gib": 8.0, "read_only": False},
              "disk")
        equal([(e["start"], e["sectors"], e["bytes"], e["size_gb"], e["gib"]) for e in data["entries"][:2]],
              [(256, 1048576, 4 << 30, 4, 4.0), (1048832, 262144, 1 << 30, 1, 1.0)], "entries")
        equal((data["area"]["index_sector"], data["area"]["lowest_sector"]), (253, 247), "the area's sectors")
    finally:
        subprocess.run(["losetup", "--detach", device], check=False)


def ext4_at(path, offset, size):
    """An ext4 file system of `size` made at byte `offset` of the image, or skip (77) without mkfs.ext4."""
    if not shutil.which("mkfs.ext4"):
        print("skipped: needs mkfs.ext4 (e2fsprogs)")
        sys.exit(SKIP)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-E", f"offset={offset}", path, f"{size // 1024}k"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def case_other_sector_size(scratch):
    # Both ways a table comes to count the other unit, each on a loop device
    # attached here: partitioned on a disk of 512-byte sectors and then seen
    # through an enclosure of 4096-byte ones, and the other way; an ext4 file
    # system at entry 1's first byte in the table's own unit.
    for table, drive in [(512, 4096), (4096, 512)]:
        path = os.path.join(scratch, f"table{table}.img")
        with open(path, "wb") as f:
            f.truncate(64 << 20)
        start, size = (2048, 32768) if table == 512 else (256, 4096)  # 1 MiB in, 16 MiB
        layout = f"label: dos\nstart={start}, size={size}, type=83\n"
        if table == 512:
            sfdisk_image(path, 64 << 20, layout)
        else:
            made = attach_loop(path, 4096)
            try:
                subprocess.run(["sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", made], input=layout.encode(),
                               check=True, stdout=subprocess.DEVNULL)
            finally:
                subprocess.run(["losetup", "--detach", made], check=False)
        ext4_at(path, 1 << 20, 16 << 20)
        device = attach_loop(path, drive)
        try:
            text, data = listing(device)
            message = (f"this table counts {table}-byte sectors; the drive has {drive}-byte sectors "
                       "(a disk moved out of, or into, a USB enclosure?)")
            check(f"\nSector size\n  {message}\n  the program shows the table as read and offers nothing on this disk\n"
                  in text, text)
            first = start * drive
            check(f"  1  bytes {first} to {first + size * drive - 1}: " in text, text)
            check(f"bytes {1 << 20} to {(1 << 20) + (16 << 20) - 1}: a file system or volume starts there" in text,
                  text)
            check("  the program neither claims nor uses it: the table counts the other sector size\n" in text, text)
            other = data["other_sector_size"]
            equal((other["table_sector_size"], other["drive_sector_size"]), (table, drive), "the sector sizes")
            equal([r["sector_size"] for r in other["readings"]], [drive, table], "the readings' order")
            equal(other["readings"][1]["entries"],
                  [{"number": 1, "first_byte": 1 << 20, "bytes": 16 << 20, "ends_inside": True, "signature": True}],
                  "entry 1 in the table's unit")
            equal(other["readings"][0]["entries"][0]["signature"], False, "entry 1 in the drive's unit")
        finally:
            subprocess.run(["losetup", "--detach", device], check=False)
        # In its own unit the same table is no other's: no such key, no such section.
        own = attach_loop(path, table)
        try:
            text, data = listing(own)
            check("other_sector_size" not in data and "Sector size" not in text, text)
        finally:
            subprocess.run(["losetup", "--detach", own], check=False)


def case_bad_use(scratch):
    path = plain_image(scratch)
    before = digest(path)
    for args, part in [
        (["--json", path], "option '--json' needs '--list' or an action"),
        (["--list", "--export", scratch, path], "options '--list' and '--export' cannot be used together"),
        ([path, "--export"], "option '--export' needs a directory"),
        (["--export=", path], "option '--export' needs a directory"),
        (["--list"], "missing FILE"),
        (["--list", path, path], "expects exactly one FILE"),
    ]:
        expect_failure(args, 2, part)
    equal(digest(path), before, "the image")


if __name__ == "__main__":
    run_case(globals(), CASE, "vastrel-listing-")
