#!/usr/bin/python3
"""Runs each resource folder's draw_images.py in a scratch folder and compares what it writes
with the pictures the folder holds: a script and its pictures must not drift apart."""
import os
import subprocess
import sys
import tempfile


def main(resources, folders):
    failed = []
    for name in folders:
        folder = os.path.join(resources, name)
        with tempfile.TemporaryDirectory() as scratch:
            subprocess.run([sys.executable, os.path.join(folder, "draw_images.py")], cwd=scratch, check=True)
            written = sorted(os.listdir(scratch))
            if not written:
                failed.append(name + ": nothing drawn")
            for picture in written:
                with open(os.path.join(scratch, picture), "rb") as drawn:
                    fresh = drawn.read()
                kept = os.path.join(folder, picture)
                if not os.path.exists(kept):
                    failed.append(name + "/" + picture + ": not in the folder")
                    continue
                with open(kept, "rb") as stored:
                    if stored.read() != fresh:
                        failed.append(name + "/" + picture + ": differs from what the script draws")
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
