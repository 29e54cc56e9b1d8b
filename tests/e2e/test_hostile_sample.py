"""A sample of hostile archives through the whole program: hostile_run (the
native generator of tests/native/hostile) writes 30 mutated archives - names
that climb out or name devices, sizes and offsets that lie, overlapping
members, streams that inflate far beyond what they declare - and each is
appended to the stub and run silently (-s1 -d<dest>) with nobody at the
screen. Each run ends by itself within the driver's minute, with an exit code
the README documents, writes nothing outside its destination (the folder
around it, its current folder, the roots of the drives Wine maps) and leaves
no temporary file.

hostile_run comes from $OSTREL_HOSTILE_RUN, else build-native/, which is
configured and built for it when it is missing."""
import os
import shutil
import subprocess

import sfxtest

CASES = 30
SEED = 20261216
DOCUMENTED_EXIT_CODES = {0, 1, 2, 3, 5, 6, 7, 8, 9, 255}


def hostile_run():
    given = os.environ.get("OSTREL_HOSTILE_RUN")
    if given:
        return given
    build = os.path.join(sfxtest.ROOT, "build-native")
    program = os.path.join(build, "hostile_run")
    if not os.path.exists(program):
        if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            subprocess.run(["cmake", "--preset", "native"], cwd=sfxtest.ROOT, check=True,
                           stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "-j2", "--target", "hostile_run"], cwd=sfxtest.ROOT,
                       check=True, stdout=subprocess.DEVNULL)
    return program


def listing(folder):
    """Every name below folder (or at its top only, for the roots)."""
    if not os.path.isdir(folder):
        return set()
    return set(os.listdir(folder))


def temporary_files(root):
    found = []
    for folder, _, files in os.walk(root):
        found += [os.path.join(folder, f) for f in files
                  if f.lower().startswith("~zt") and f.lower().endswith(".tmp")]
    return found


class HostileSample(sfxtest.SfxTestCase):
    def test_hostile_archives_end_cleanly_inside_their_destination(self):
        cases = self.path("cases")
        subprocess.run([hostile_run(), "--write-cases", cases, "--count", str(CASES), "--seed", str(SEED)],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(cases, "cases.txt"), encoding="utf-8", errors="replace") as f:
            described = dict(line.rstrip("\n").split(" ", 1) for line in f if " " in line)
        drive_c = os.path.join(sfxtest.BUILD, "wineprefix", "drive_c")
        # Where an absolute name would land: the roots of C: and of Z:, which Wine maps to /.
        roots = [drive_c, "/"]
        failures = []
        for name in sorted(described):
            with self.subTest(case=name):
                run = self.path(name[:-4])
                os.makedirs(os.path.join(run, "cwd"))
                exe = os.path.join(run, name[:-4] + ".exe")
                sfxtest.append_to_stub(os.path.join(cases, name), exe)
                # A split archive's earlier volumes go beside setup.exe under its name.
                for volume in sorted(os.listdir(cases)):
                    if volume.startswith(name[:-4] + ".z"):
                        shutil.copy(os.path.join(cases, volume), exe[:-4] + volume[len(name) - 4:])
                dest = os.path.join(run, "dest")
                before = {root: listing(root) for root in roots}
                what = "%s (%s)" % (name, described[name])
                try:
                    # A hidden run still asks for a password nothing gave
                    # (as documented), and nobody is at the screen here: a
                    # password given beforehand (the corpus's most common one)
                    # keeps the prompt away and lets some members decrypt.
                    code = sfxtest.run_unattended(exe, ["-s1", "-p12345678", "-d" + sfxtest.windows_path(dest)],
                                                  cwd=os.path.join(run, "cwd"))
                except (AssertionError, subprocess.TimeoutExpired) as error:
                    failures.append("%s: did not end in time: %s" % (what, str(error)[:400]))
                    continue
                problems = []
                if code not in DOCUMENTED_EXIT_CODES:
                    problems.append("exit code %d" % code)
                outside = sorted(n for n in set(os.listdir(run)) - {"cwd", "dest"}
                                 if not n.startswith(os.path.basename(exe)[:-4] + "."))
                outside += ["cwd/" + n for n in os.listdir(os.path.join(run, "cwd"))]
                for root in roots:
                    outside += [os.path.join(root, n) for n in sorted(listing(root) - before[root])]
                if outside:
                    problems.append("written outside the destination: %s" % outside)
                left = temporary_files(run)
                if left:
                    problems.append("temporary files left: %s" % left)
                if problems:
                    failures.append("%s: %s" % (what, "; ".join(problems)))
                shutil.rmtree(run, ignore_errors=True)
        self.assertEqual(failures, [], "\n".join(failures))


if __name__ == "__main__":
    sfxtest.main()
