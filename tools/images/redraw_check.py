#!/usr/bin/python3
"""Runs each drawing script named on the command line in a scratch folder and compares what it
writes with the pictures kept beside the script: a script and its pictures must not drift
apart. Usage: redraw_check.py SCRIPT..."""
import os
import subprocess
import sys
import tempfile


def check(script):
    """The differences between what script draws and what its folder keeps."""
    script = os.path.abspath(script)
    folder = os.path.dirname(script)
    name = os.path.relpath(script)
    failed = []
    with tempfile.TemporaryDirectory() as scratch:
        run = subprocess.run([sys.executable, script], cwd=scratch, capture_output=True, text=True)
        if run.returncode != 0:
            return [name + ": failed: " + run.stderr.strip()]
        written = sorted(os.listdir(scratch))
        if not written:
            failed.append(name + ": nothing drawn")
        for picture in written:
            with open(os.path.join(scratch, picture), "rb") as drawn:
                fresh = drawn.read()
            kept = os.path.join(folder, picture)
            if not os.path.exists(kept):
                failed.append(name + ": " + picture + " is not in the folder")
                continue
            with open(kept, "rb") as stored:
                if stored.read() != fresh:
                    failed.append(name + ": " + picture + " differs from what the script draws")
    return failed


def main(scripts):
    if not scripts:
        print("no scripts named")
        return 2
    failed = [line for script in scripts for line in check(script)]
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
