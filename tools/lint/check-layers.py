#!/usr/bin/env python3
"""Fails on an #include in src/ that runs against the layer order (or reaches
outside src/), on a call of the C library's rand()/srand() in src/, and on an
allocation function that may answer null without being declared noexcept.

The layer order, lowest first (a file may include its own module and any
module below it, never one above; modules on one line share a layer):

  sys                     our replacement of the OS interfaces
  lib/platform            memory, threads, files, math, images, text, input
  lib/tdb                 the table database (needs only the platform)
  lib/geomlib
  lib/zqgl                the graphics library
  lib/zqgl/anim
  lib/anim
  lib/animscript
  lib/cmn/render_zqgl     the render layer over the graphics library
  lib/cmn/feng            the front-end engine
  lib/sound
  lib/net
  lib/behaviour           the behaviour-script engine (needs only the platform)
  cmn/shell (services)    controller queue, timers, queues, settings, saves, checks
  cmn/db_                 the game database manager (posts to the application queue)
  cmn/gameinterface       set-up block, executors
  cmn/ai                  the AI, on floors of its own, lowest first:
    cmn/ai base records     match state, skaters, coaches, puck, tuning (cmn/ai/*.h)
    cmn/ai/events           the event channel: ids, broadcaster, cues
    cmn/ai/physics          body sets, the puck's body
    cmn/ai/core             actors, locomotion, the puck's flight and possession
    cmn/ai/team             player and team AI (goalie/, defence/, offence/)
    cmn/ai match flow       match, snapshot, tutorial
  cmn presentation        render_zqgl, game, fe, replay, feng_support, overlays,
                          ingame_ui, audio, storyteller2
  cmn/league, cmn/leaguelogic, cmn/automation, cmn/online
  cmn/shell (loop)        main routine, outer loop, frame loop, init, front-end host
  app                     the executable

Usage: check-layers.py [src folder]  (default: src/ beside tools/)
"""

import os
import re
import sys

# (layer name, path prefixes below src/). Longer prefixes win, so a subfolder
# or single file can sit in another layer than its folder. A prefix ending in
# "/*" holds only the files directly in that folder, not its subfolders.
LAYERS = [
    ("sys", ["sys/"]),
    ("lib/platform", ["lib/platform/"]),
    ("lib/tdb", ["lib/tdb/"]),
    ("lib/geomlib", ["lib/geomlib/"]),
    ("lib/zqgl", ["lib/zqgl/"]),
    ("lib/zqgl/anim", ["lib/zqgl/anim/"]),
    ("lib/anim", ["lib/anim/"]),
    ("lib/animscript", ["lib/animscript/"]),
    ("lib/cmn/render_zqgl", ["lib/cmn/render_zqgl/"]),
    ("lib/cmn/feng", ["lib/cmn/feng/"]),
    ("lib/sound", ["lib/sound/"]),
    ("lib/net", ["lib/net/"]),
    ("lib/behaviour", ["lib/behaviour/"]),
    # The player skeleton and pose cache: gameplay and collision call it.
    ("cmn/render_zqgl/skeleton", ["cmn/render_zqgl/skeleton/"]),
    # The render actors: presentation records that the simulation reads.
    ("cmn/render_zqgl/actors", ["cmn/render_zqgl/actors/"]),
    ("cmn/shell services", ["cmn/shell/"]),
    ("cmn/db_", ["cmn/db_/"]),
    ("cmn/gameinterface", ["cmn/gameinterface/"]),
    # The AI builds one library but keeps floors: a lower floor that needs an
    # upper answer reads the per-tick records or asks a typed interface.
    ("cmn/ai base records", ["cmn/ai/*"]),
    ("cmn/ai/events", ["cmn/ai/events/"]),
    ("cmn/ai/physics", ["cmn/ai/physics/"]),
    ("cmn/ai/core", ["cmn/ai/core/"]),
    ("cmn/ai/team", ["cmn/ai/team/"]),
    ("cmn/ai match flow", ["cmn/ai/match/", "cmn/ai/snapshot/", "cmn/ai/tutorial/"]),
    ("cmn presentation", ["cmn/render_zqgl/", "cmn/game/", "cmn/fe/", "cmn/fesystem/",
                          "cmn/replay/", "cmn/feng_support/", "cmn/overlays/",
                          "cmn/ingame_ui/", "cmn/audio/", "cmn/storyteller2/"]),
    ("cmn league and online", ["cmn/league/", "cmn/leaguelogic/", "cmn/automation/",
                               "cmn/online/"]),
    # The shell's loop: the composition root on top of the game code.
    ("cmn/shell loop", ["cmn/shell/loop/"]),
    ("app", ["app/"]),
]

# Includes that run upward today and are being mended elsewhere:
# (including file, included file), both below src/. Inside cmn/ai each is a
# call that waits for its typed interface or its per-tick record.
ALLOWED = set()

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
RAND_CALL = re.compile(r'(?<![\w.>:])(?:::|std::)?\b(s?rand)\s*\(')
# A declaration or definition of an allocation function: a class's own
# operator new or new[], and (in headers) the heaps', pools' and allocators'
# entry points, named for allocating. They answer null when the heap is full,
# and an operator new that is not noexcept promises never to, so the optimiser
# drops the callers' null tests; the entry points say the same for their
# callers' sake.
ALLOC_NEW = re.compile(r'\bvoid\s*\*\s*((?:\w+::)*operator\s+new\s*(?:\[\s*\])?)\s*\(')
ALLOC_ENTRY = re.compile(r'\bvoid\s*\*\s*((?:\w+::)*(?:\w*[Aa]lloc\w*|[A-Z]+_new\w*|[A-Z]+_take))\s*\(')


def matches(path, prefix):
    if prefix.endswith("/*"):
        folder = prefix[:-1]
        return path.startswith(folder) and "/" not in path[len(folder):]
    return path.startswith(prefix)


def layer_of(path):
    best, rank = None, None
    for index, (_, prefixes) in enumerate(LAYERS):
        for prefix in prefixes:
            size = len(prefix.rstrip("*"))
            if matches(path, prefix) and (best is None or size > best):
                best, rank = size, index
    return rank


def strip_comments_and_strings(text):
    """Blanks comments, string and character literals, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def check(src, allowed_seen=None):
    """The problems of the tree; allowed_seen, if given, collects the ALLOWED
    pairs that were met."""
    problems = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".c", ".inl")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            own = layer_of(rel)
            if own is None:
                problems.append(f"src/{rel}: its folder has no place in the layer order "
                                f"(add it to LAYERS in tools/lint/check-layers.py)")
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                theirs = layer_of(target)
                if own is not None and theirs is None:
                    # Includes are rooted at src/; anything else is the tests'
                    # or the tools' side, which the game never includes.
                    problems.append(f"src/{rel}:{line}: includes {target}, which is not "
                                    f"rooted at src/")
                    continue
                if own is None or theirs <= own:
                    continue
                if (rel, target) in ALLOWED:
                    if allowed_seen is not None:
                        allowed_seen.add((rel, target))
                    continue
                problems.append(f"src/{rel}:{line}: includes {target} ({LAYERS[theirs][0]}) "
                                f"from below it ({LAYERS[own][0]})")
            code = strip_comments_and_strings(text)
            for match in RAND_CALL.finditer(code):
                line = code.count("\n", 0, match.start()) + 1
                problems.append(f"src/{rel}:{line}: calls the C library's {match.group(1)}(); "
                                f"use the platform's generators")
            for pattern in [ALLOC_NEW] + ([ALLOC_ENTRY] if name.endswith((".h", ".hpp")) else []):
                for match in pattern.finditer(code):
                    if not declared_noexcept(code, match.end() - 1):
                        line = code.count("\n", 0, match.start()) + 1
                        what = re.sub(r"\s+", " ", match.group(1))
                        problems.append(f"src/{rel}:{line}: {what} may answer null but is not "
                                        f"declared noexcept (the optimiser drops its callers' "
                                        f"null tests)")
    return problems


def declared_noexcept(code, open_paren):
    """Whether the function whose parameter list opens at open_paren says
    noexcept before its body or the end of its declaration."""
    depth, i = 0, open_paren
    while i < len(code):
        if code[i] == "(":
            depth += 1
        elif code[i] == ")":
            depth -= 1
            if depth == 0:
                break
        i += 1
    tail = re.match(r"[^;{}]*", code[i + 1:]).group(0)
    return re.search(r"\bnoexcept\b", tail) is not None


def stale_allowed(seen):
    """The list only shrinks: an ALLOWED pair whose include is gone must go."""
    return [f"src/{rel}: no longer includes {target} upward; remove the pair from "
            f"ALLOWED in tools/lint/check-layers.py" for rel, target in sorted(ALLOWED - seen)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src")
    seen = set()
    problems = check(os.path.normpath(src), seen) + stale_allowed(seen)
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
