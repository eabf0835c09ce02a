#!/usr/bin/env python3
"""The README's commands, as a new user types them.

Every command line of the README's indented blocks (those that start with
./dev, cmake --build, build/release/ or cd build/release/) is checked:
a ./dev command must be one the script knows; a cmake target must exist in
the tree. The others run in order, in a scratch folder laid out as a fresh
clone's build/release after ./dev run (this tree's programs, the content
tree the build writes, the generated set-up), with short tick caps; ./dev
run ARGS runs the game with ARGS from inside the content tree, as the
script does (which is checked too). Each must end as documented. Only the
first windowed command opens its window (offscreen); the others play their
match headless, which checks their paths and options at a fraction of the
cost.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

COMMAND = re.compile(r"^(\./dev |cmake --build |build/release/|cd build/release/)")
END_LINE = re.compile(r"^(Final|Unfinished): .+ \d+, .+ \d+ \(.+\) score \d+-\d+ shots ",
                      re.MULTILINE)
CAP = 30  # ticks a documented match plays here


def commands(readme):
    """The command lines of the README's indented blocks, in order."""
    found = []
    previous_blank = True
    in_block = False
    for line in open(readme, encoding="utf-8").read().splitlines():
        if line.startswith("    ") and (in_block or previous_blank):
            in_block = True
            text = line.strip()
            if COMMAND.match(text):
                found.append(text.split("  #")[0].strip())
        else:
            in_block = False
        previous_blank = line.strip() == ""
    return found


def dev_commands(dev):
    text = open(dev, encoding="utf-8").read()
    labels = set(re.findall(r"^([a-z]+)\)$", text, re.MULTILINE))
    run = text[text.index("\nrun)\n"):]
    run = run[:run.index(";;")]
    return labels, run


def layout(root, args):
    """build/release as ./dev run leaves it."""
    release = os.path.join(root, "build", "release")
    for program, path in ((args.hockey, "src/app/hockey"),
                          (args.setupgen, "tools/setupgen/setupgen"),
                          (args.seasonrun, "tools/seasonrun/seasonrun")):
        target = os.path.join(release, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.symlink(program, target)
    shutil.copytree(args.content, os.path.join(release, "content"))
    subprocess.run([args.setupgen, os.path.join(release, "match-setup.gd"), "--seed", "1"],
                   check=True)
    return release


def capped(command):
    """A match run of the game stops after CAP ticks unless it has a cap."""
    if re.search(r"(^|/)hockey (.* )?--(headless|window)", command) and "--max-ticks" not in command:
        return command + " --max-ticks %d" % CAP
    return command


def main():
    parser = argparse.ArgumentParser()
    for option in ("readme", "dev", "hockey", "setupgen", "seasonrun", "content", "tree"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()

    failures = []
    lines = commands(args.readme)
    if len(lines) < 8:
        failures.append("only %d commands found in the README" % len(lines))
    labels, run = dev_commands(args.dev)
    # ./dev run ARGS runs the game from inside the content tree.
    if not re.search(r'cd build/release/content\n\s*\(\(\$#\)\) && exec \.\./src/app/hockey "\$@"',
                     run):
        failures.append("./dev run ARGS does not run the game from build/release/content")
    targets = subprocess.run(["ninja", "-C", args.tree, "-t", "targets", "all"], check=True,
                             capture_output=True, text=True).stdout

    scratch = tempfile.mkdtemp(prefix="readme-")
    try:
        layout(scratch, args)
        env = dict(os.environ)
        env.update({"HOME": scratch, "XDG_CONFIG_HOME": os.path.join(scratch, "config"),
                    "XDG_DATA_HOME": os.path.join(scratch, "data"),
                    "XDG_RUNTIME_DIR": scratch, "SDL_VIDEODRIVER": "offscreen",
                    "SDL_AUDIODRIVER": "dummy", "LSAN_OPTIONS": "detect_leaks=0"})
        env.pop("HOCKEY_FRONTEND", None)
        windowed = False
        for line in lines:
            shell = line
            if line.startswith("./dev "):
                words = line.split()
                if words[1] not in labels:
                    failures.append("%s: ./dev has no command %s" % (line, words[1]))
                    continue
                if words[1] != "run":
                    continue  # builds of their own: checked by name only
                rest = " ".join(words[2:]) or (
                    "--headless --unpaced --setup ../match-setup.gd --seed 1")
                shell = "cd build/release/content && ../src/app/hockey " + rest
            elif line.startswith("cmake --build "):
                target = line.split("--target", 1)[1].split()[0]
                if not re.search(r"^%s:" % re.escape(target), targets, re.MULTILINE):
                    failures.append("%s: no target %s" % (line, target))
                continue
            shell = capped(shell)
            # A window's start costs a minute under the sanitizers: the first
            # windowed command shows one, the others play their match headless.
            note = ""
            if "--window" in shell:
                if windowed:
                    shell = shell.replace("--window", "--headless")
                    note = " (headless)"
                windowed = True
            started = time.monotonic()
            done = subprocess.run(["bash", "-c", shell], cwd=scratch, env=env,
                                  capture_output=True, text=True, timeout=600)
            out = done.stdout + done.stderr
            match = "--headless" in shell or "--window" in shell
            if match and "no OpenGL window can be made" in out:
                print("skipped (no OpenGL window here): " + line)
                continue
            wanted = (0, 3) if match else (0,)
            if done.returncode not in wanted:
                failures.append("%s: exit status %d\n%s" % (line, done.returncode, out[-2000:]))
            elif match and not END_LINE.search(done.stdout):
                failures.append("%s: no end line\n%s" % (line, out[-2000:]))
            elif "--help" in line and not done.stdout.startswith("usage: "):
                failures.append("%s: no usage\n%s" % (line, out[-2000:]))
            else:
                print("ran%s (%.0f s): %s" % (note, time.monotonic() - started, line))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
