"""Helpers for whole-program tests: pack a setup.exe, run it under Wine,
compare extracted trees."""
import argparse
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(ROOT, "build")


def parse_build_dir():
    """Takes --build-dir off the command line (CTest passes it)."""
    global BUILD
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build-dir", default=BUILD)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build_dir)
    sys.argv[1:] = rest


def stub_path():
    return os.path.join(BUILD, "bin", "sfx.exe")


def windows_path(path):
    """Wine maps the Unix root to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_wine(exe, *args, timeout=120, cwd=None, preexec_fn=None, extra_env=None):
    """Runs exe under Wine; cwd becomes its current folder (as Z:...).
    extra_env adds variables, such as OSTREL_WINEDEBUG for one Wine channel."""
    env = dict(os.environ, OSTREL_BUILD_DIR=BUILD, **(extra_env or {}))
    proc = subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), exe, *args],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout, env=env,
                          cwd=cwd, preexec_fn=preexec_fn)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def pack(payload, out, script=None, stored=False, relative=False):
    cmd = [sys.executable, os.path.join(ROOT, "scripts", "pack-sfx.py"), "--stub", stub_path(),
           "--payload", payload, "--out", out]
    if script is not None:
        script_file = out + ".script.txt"
        with open(script_file, "w", encoding="utf-8") as f:
            f.write(script)
        cmd += ["--script", script_file]
    if stored:
        cmd.append("--stored")
    if relative:
        cmd.append("--relative-offsets")
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def append_to_stub(archive, out):
    with open(out, "wb") as f, open(stub_path(), "rb") as s, open(archive, "rb") as a:
        f.write(s.read())
        f.write(a.read())


def tree(root):
    """Relative paths of every file and folder below root, folders with '/'."""
    entries = set()
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel != ".":
            entries.add(rel.replace(os.sep, "/") + "/")
        for name in files:
            entries.add(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    return entries


def assert_same_tree(test, expected_root, actual_root):
    test.assertEqual(tree(actual_root), tree(expected_root))
    for entry in tree(expected_root):
        if entry.endswith("/"):
            continue
        test.assertTrue(filecmp.cmp(os.path.join(expected_root, entry), os.path.join(actual_root, entry),
                                    shallow=False), entry)


class SfxTestCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="ostrel-e2e-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.work, *parts)


def main():
    parse_build_dir()
    unittest.main(verbosity=2)


def drive(exe, args, steps, timeout=180, output=None, **run_options):
    """Runs exe with args under sfx-driver and returns {label: [values]} of
    what the steps printed (text <id>, box, boxcaption, caption, exit...).
    output is the driver's --output (None, "console" or "none"); run_options
    go to run_wine (cwd, preexec_fn)."""
    driver = os.path.join(BUILD, "bin", "sfx-driver.exe")
    options = ["--output=" + output] if output else []
    code, output = run_wine(driver, *options, exe, *args, "--", *steps, timeout=timeout, **run_options)
    results = {}
    for line in output.splitlines():
        label, sep, value = line.partition(": ")
        if sep:
            results.setdefault(label, []).append(value)
    if code != 0 or "error" in results:
        raise AssertionError("sfx-driver failed (%d):\n%s" % (code, output))
    return results


def run_unattended(exe, args, **run_options):
    """Runs exe with args as a deployment tool would, nobody at the screen, and
    returns its exit code. A window that waits for an answer keeps the program
    from ending: the driver gives up after a minute, ends it, and the test
    fails saying so."""
    driver = os.path.join(BUILD, "bin", "sfx-driver.exe")
    code, output = run_wine(driver, exe, *args, "--", "exit", **run_options)
    if "error: the program did not end" in output:
        raise AssertionError("the run did not end by itself: a window waited for an answer\n" + output)
    for line in output.splitlines():
        if line.startswith("exit: "):
            return int(line[len("exit: "):])
    raise AssertionError("sfx-driver failed (%d):\n%s" % (code, output))


def string_table(language="it"):
    """The program's texts by their IDS_ name, read from the resource script
    of the given language, so that expected log lines follow the texts
    wherever they change."""
    texts = {}
    path = os.path.join(ROOT, "src", "resources", "languages", language + ".rc")
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = re.match(r'\s*(IDS_\w+)\s+"(.*)"\s*$', line)
            if match:
                texts[match.group(1)] = match.group(2).replace('""', '"').replace("\\n", "\n").replace("\\t", "\t")
    return texts


def read_log_lines(path):
    """The lines of a -l log file: strict UTF-8, every line ended by CR LF."""
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")  # raises on anything that is not UTF-8
    if text and not text.endswith("\r\n"):
        raise AssertionError("the log does not end with CR LF: %r" % text[-20:])
    lines = text[:-2].split("\r\n") if text else []
    for line in lines:
        if "\n" in line or "\r" in line:
            raise AssertionError("a line end other than CR LF in %r" % line)
    return lines


def flip_byte_in(exe, marker):
    """Damages the stored data of the member whose content starts with marker."""
    with open(exe, "r+b") as f:
        data = f.read()
        at = data.index(marker)
        f.seek(at + 3)
        f.write(bytes([data[at + 3] ^ 0xFF]))


def wait_for_recorded_runs(log, count, timeout=30):
    """The runs in log once count of them are complete. A setup program that
    the script starts without waiting for it may still be running when
    setup.exe ends; a window manager on the display makes that the usual
    case. Fewer after the timeout are returned as they are, for the test to
    report."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(log):
            with open(log, encoding="utf-8") as f:
                if f.read().splitlines().count("end") >= count:
                    break
        time.sleep(0.05)
    return recorded_runs(log)


def recorded_runs(log):
    """The runs record-args wrote to log: for each, its arguments ("arg"),
    its environment ("env", names in lower case) and its other fields."""
    runs = []
    if not os.path.exists(log):
        return runs
    with open(log, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line == "run":
                runs.append({"arg": [], "env": {}})
            elif runs and line.startswith("arg="):
                runs[-1]["arg"].append(line[4:])
            elif runs and line.startswith("env:"):
                name, _, value = line[4:].partition("=")
                runs[-1]["env"][name.lower()] = value
            elif runs and "=" in line:
                key, _, value = line.partition("=")
                runs[-1][key] = value
    return runs


# Pictures. The driver's shot step writes 24-bit BMP files; the documentation
# and the tests keep PNG, written here with zlib alone.

def read_bmp(path):
    """(width, height, rows) of an uncompressed 24-bit BMP, rows top first,
    each a bytes object of R, G, B triples."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError("%s is not a BMP file" % path)
    offset, = struct.unpack_from("<I", data, 10)
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bits != 24 or compression != 0:
        raise ValueError("%s: %d bits, compression %d; only plain 24-bit pictures are read" % (path, bits, compression))
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        at = offset + y * stride
        bgr = data[at:at + width * 3]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    if height > 0:  # stored bottom row first
        rows.reverse()
    return width, abs(height), rows


def write_png(path, width, rows):
    """Writes RGB rows as a PNG: 8-bit indexed when the picture has at most 256
    colours (screenshots of dialogs do), else RGB; each row with the filter
    that leaves the smallest sum, then zlib at level 9."""
    import struct
    import zlib
    colours = set()
    for row in rows:
        colours.update(row[i:i + 3] for i in range(0, len(row), 3))
        if len(colours) > 256:
            break
    if len(colours) <= 256:
        palette = sorted(colours)
        index = {c: i for i, c in enumerate(palette)}
        lines = [bytes(index[row[i:i + 3]] for i in range(0, len(row), 3)) for row in rows]
        header = struct.pack(">IIBBBBB", width, len(rows), 8, 3, 0, 0, 0)
        chunks = [(b"IHDR", header), (b"PLTE", b"".join(palette))]
        # Indices are not magnitudes: no filter packs them best.
        raw = b"".join(b"\0" + line for line in lines)
    else:
        header = struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)
        chunks = [(b"IHDR", header)]
        raw = b"".join(_filtered_rows(rows, 3))
    chunks.append((b"IDAT", zlib.compress(raw, 9)))
    chunks.append((b"IEND", b""))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        for kind, body in chunks:
            f.write(struct.pack(">I", len(body)) + kind + body)
            f.write(struct.pack(">I", zlib.crc32(kind + body)))


def _filtered_rows(rows, bpp):
    previous = bytes(len(rows[0])) if rows else b""
    for row in rows:
        candidates = [b"\0" + row,
                      b"\1" + bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(row))),
                      b"\2" + bytes((row[i] - previous[i]) & 0xFF for i in range(len(row)))]
        yield min(candidates, key=lambda c: sum(b if b < 128 else 256 - b for b in c[1:]))
        previous = row


def bmp_to_png(bmp, png):
    width, _, rows = read_bmp(bmp)
    write_png(png, width, rows)


def read_png(path):
    """(width, height, rows of RGB triples) of a non-interlaced 8-bit RGB or
    indexed PNG, as write_png makes them."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % path)
    at, idat, palette = 8, b"", None
    while at < len(data):
        length, = struct.unpack_from(">I", data, at)
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack_from(">I", data, at + 8 + length)[0]:
            raise ValueError("%s: bad CRC in %r" % (path, kind))
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour_type not in (2, 3) or interlace:
                raise ValueError("%s: only 8-bit RGB or indexed pictures are read" % path)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    bpp = 3 if colour_type == 2 else 1
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = previous[i]
            up_left = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else up_left)) & 0xFF
        previous = line
        rows.append(bytes(line) if bpp == 3 else b"".join(palette[v] for v in line))
    return width, height, rows


# The dialogs, each brought up in a chosen user language, for pictures and
# layout checks.

LOCALES = {"it": "it_IT.UTF-8", "en": "en_US.UTF-8", "de": "de_DE.UTF-8", "fr": "fr_FR.UTF-8",
           "es": "es_ES.UTF-8"}


def dialog_captions(language="it"):
    """{template name: caption} of the dialogs in a language's resource script."""
    captions, name = {}, None
    path = os.path.join(ROOT, "src", "resources", "languages", language + ".rc")
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = re.match(r"(\w+)\s+DIALOGEX\b", line)
            if match:
                name = match.group(1)
            match = re.match(r'CAPTION\s+"(.*)"\s*$', line)
            if match and name:
                captions[name] = match.group(1).replace('""', '"')
                name = None
    return captions


LICENCE_TEXTS = {
    "en": "Read these terms before you install.\r\nThe files are given as they are, without warranty.",
    "it": "Leggi queste condizioni prima di installare.\r\nI file sono forniti cos\u00ec come sono, senza garanzia.",
    "de": "Lesen Sie diese Bedingungen vor der Installation.\r\nDie Dateien werden ohne Gew\u00e4hr geliefert.",
}


class DialogScenes:
    """Setup programs that open each dialog, built once in a folder, and the
    steps that bring a dialog up, run the caller's steps on it (shot, cut,
    layout...) and close it again."""
    DIALOGS = ("start-dialog", "licence", "overwrite-prompt", "rename-prompt", "password-prompt", "error-summary")
    IDOK, IDCANCEL = 1, 2
    REPLACE_RENAME, REPLACE_CANCEL = 110, 113

    def __init__(self, work):
        self.work = work
        self.runs = 0
        payload = os.path.join(work, "payload")
        os.makedirs(payload, exist_ok=True)
        for name, data in (("readme.txt", b"Ostrel demo\r\n" * 40), ("program.dat", b"DATA-MEMBER " * 4000)):
            with open(os.path.join(payload, name), "wb") as f:
                f.write(data)
            # A fixed time, so that the overwrite prompt shows the same date in every picture.
            os.utime(os.path.join(payload, name), (1700000000, 1700000000))
        self.plain = os.path.join(work, "plain.exe")
        pack(payload, self.plain, stored=True, script="Path=Ostrel Demo\r\n")
        self.damaged = os.path.join(work, "damaged.exe")
        pack(payload, self.damaged, stored=True)
        flip_byte_in(self.damaged, b"DATA-MEMBER")
        self.licensed = {}
        for language, text in LICENCE_TEXTS.items():
            self.licensed[language] = os.path.join(work, "licence-%s.exe" % language)
            pack(payload, self.licensed[language], stored=True, script="License\r\n{\r\n%s\r\n}\r\n" % text)
        archive = os.path.join(work, "encrypted.zip")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(["zip", "-q", "-r", "-X", "-P", "Ostrel-42", archive, "."], cwd=payload, check=True)
        self.encrypted = os.path.join(work, "encrypted.exe")
        append_to_stub(archive, self.encrypted)
        # The overwrite prompt's destination: a file of the archive is there,
        # older. Every run that meets it is cancelled, so it stays as it is.
        self.existing = os.path.join(work, "existing")
        os.makedirs(self.existing, exist_ok=True)
        with open(os.path.join(self.existing, "program.dat"), "wb") as f:
            f.write(b"OLD" * 1000)
        os.utime(os.path.join(self.existing, "program.dat"), (1000000000, 1000000000))

    def fresh_folder(self):
        self.runs += 1
        return os.path.join(self.work, "out-%d" % self.runs)

    def run(self, dialog, language, steps):
        """Opens dialog in language, carries out steps on it, closes it and
        returns what the driver printed."""
        cap = dialog_captions(language)
        existing = "-d" + windows_path(self.existing)
        if dialog == "start-dialog":
            exe, args = self.plain, []
            steps = ["wait:" + cap["STARTDLG"]] + steps + ["click:%d" % self.IDCANCEL, "exit"]
        elif dialog == "licence":
            exe, args = self.licensed.get(language, self.licensed["en"]), ["-d" + windows_path(self.fresh_folder())]
            steps = ["wait:" + cap["LICENSEDLG"]] + steps + ["click:%d" % self.IDCANCEL, "exit"]
        elif dialog == "overwrite-prompt":
            exe, args = self.plain, ["-s1", existing]
            steps = ["wait:" + cap["REPLACEFILEDLG"]] + steps + ["click:%d" % self.REPLACE_CANCEL, "exit"]
        elif dialog == "rename-prompt":
            exe, args = self.plain, ["-s1", existing]
            steps = (["wait:" + cap["REPLACEFILEDLG"], "click:%d" % self.REPLACE_RENAME, "gone",
                      "wait:" + cap["RENAMEDLG"]] + steps +
                     ["click:%d" % self.IDCANCEL, "gone", "wait:" + cap["REPLACEFILEDLG"],
                      "click:%d" % self.REPLACE_CANCEL, "exit"])
        elif dialog == "password-prompt":
            exe, args = self.encrypted, ["-s1", "-d" + windows_path(self.fresh_folder())]
            steps = ["wait:" + cap["GETPASSWORD1"]] + steps + ["click:%d" % self.IDCANCEL, "exit"]
        elif dialog == "error-summary":
            # A damaged member: the run ends with the summary box over the
            # start dialog, whose button then closes it.
            exe, args = self.damaged, ["-s2", "-d" + windows_path(self.fresh_folder())]
            steps = ["waitbox"] + steps + ["click:%d" % self.IDOK, "wait:" + cap["STARTDLG"],
                                           "click:%d" % self.IDOK, "exit"]
        else:
            raise ValueError("no dialog " + dialog)
        return drive(exe, args, steps, extra_env={"OSTREL_LANG": LOCALES[language]})


# The screen's DPI in the Wine prefix: HKCU\Control Panel\Desktop, LogPixels.

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def screen_dpi():
    """The LogPixels value of the prefix, or None when it is not set (96)."""
    code, output = run_wine("reg", "query", DESKTOP_KEY, "/v", "LogPixels")
    match = re.search(r"LogPixels\s+REG_DWORD\s+0x([0-9a-fA-F]+)", output)
    return int(match.group(1), 16) if code == 0 and match else None


def set_screen_dpi(dpi):
    """Sets LogPixels (None removes it). Each Wine process reads it when it
    starts, so the next program run sees the new value."""
    if dpi is None:
        run_wine("reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")
        return
    code, output = run_wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    if code != 0:
        raise AssertionError("cannot set LogPixels to %d:\n%s" % (dpi, output))


class ScreenDpi:
    """with ScreenDpi(144): runs the block at 150 % and puts back the value
    the prefix had, however the block ends."""

    def __init__(self, dpi):
        self.dpi = dpi

    def __enter__(self):
        self.before = screen_dpi()
        set_screen_dpi(self.dpi)
        return self

    def __exit__(self, *exc):
        set_screen_dpi(self.before)
        return False
