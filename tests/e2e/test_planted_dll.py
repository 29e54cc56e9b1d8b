"""setup.exe in a download folder where a web page has dropped DLLs named
like the system's bcrypt.dll, crypt32.dll and rsaenh.dll (the CryptoAPI's
AES provider; build/bin/planted.dll, which marks being loaded). Wine is told to prefer a DLL of the program's own
folder over its built-in one for these names, as Windows does for a DLL
that is not one of its known DLLs. The run needs all three (an AES member and a
password from -p) and must take them from the system folder: it extracts
the member, and no planted DLL is loaded."""
import os
import shutil
import subprocess

import sfxtest

PASSWORD = "Segreto-42"
PLANTED = ("bcrypt.dll", "crypt32.dll", "rsaenh.dll")


class PlantedDll(sfxtest.SfxTestCase):
    def test_nothing_is_loaded_from_the_programs_own_folder(self):
        payload = self.path("payload")
        os.makedirs(payload)
        with open(os.path.join(payload, "readme.txt"), "w") as f:
            f.write("cifrato\n" * 100)
        archive = self.path("payload.zip")
        subprocess.run(["7z", "a", "-tzip", "-bd", "-bso0", "-mem=AES256", "-p" + PASSWORD, archive, "."],
                       cwd=payload, check=True)
        downloads = self.path("Downloads")
        os.makedirs(downloads)
        exe = os.path.join(downloads, "setup.exe")
        sfxtest.append_to_stub(archive, exe)
        for name in PLANTED:
            shutil.copy(os.path.join(sfxtest.BUILD, "bin", "planted.dll"), os.path.join(downloads, name))

        out = self.path("out")
        code, output = sfxtest.run_wine(
            exe, "-s1", "-p" + PASSWORD, "-d" + sfxtest.windows_path(out), cwd=downloads,
            # Without a debugger a program that calls into the planted DLL
            # ends at once instead of waiting in the crash dialog.
            extra_env={"OSTREL_WINEDLLOVERRIDES": ",".join(n[:-4] for n in PLANTED) + "=n,b;winedbg.exe=d"})
        loaded = sorted(n for n in os.listdir(downloads) if n.endswith(".loaded"))
        self.assertEqual(loaded, [], output)
        self.assertEqual(code, 0, output)
        with open(os.path.join(out, "readme.txt")) as f:
            self.assertEqual(f.read(), "cifrato\n" * 100)


if __name__ == "__main__":
    sfxtest.main()
