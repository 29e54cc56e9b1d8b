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


def drive(exe, args, steps, timeout=180, **run_options):
    """Runs exe with args under sfx-driver and returns {label: [values]} of
    what the steps printed (text <id>, box, boxcaption, caption, exit...).
    run_options go to run_wine (cwd, preexec_fn)."""
    driver = os.path.join(BUILD, "bin", "sfx-driver.exe")
    code, output = run_wine(driver, exe, *args, "--", *steps, timeout=timeout, **run_options)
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
                texts[match.group(1)] = match.group(2).replace('""', '"').replace("\\n", "\n")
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
