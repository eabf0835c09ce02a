#!/usr/bin/env python3
"""Lists the automation objects' members that no front-end page calls.

The pages (tools/content/data/fe) call members by name: a member counts as
called when its name stands as a whole word in a page or script. A member no
page calls must be listed, with why, under the README's "Members no page
calls" heading as `Interface.Member`; a listed member that a page does call
is reported too, so the list stays true. Exit status 1 on either.

    page-members.py REPO
"""

import os
import re
import sys

# The objects whose pages are written: interface, source, member table and,
# where the pages written serve only some of a shared table's members, those.
OBJECTS = [
    ("IZRVGMManager", "src/cmn/automation/gmmanager.cpp", "kMembers"),
    ("IZRVGMCreate", "src/cmn/automation/gmcreate.cpp", "kMembers"),
    ("IZRVExhManager", "src/cmn/automation/exhmanager.cpp", "kExhMembers"),
    ("IZRVComm", "src/cmn/automation/commobject.cpp", "kMembers"),
    ("IZRVLeagueUpdate", "src/cmn/automation/leagueupdate.cpp", "kMembers"),
    ("IZRVSchedManager", "src/cmn/automation/schedmanager.cpp", "kCentralMembers"),
    ("IZRVSchedManager", "src/cmn/automation/seasonviews.cpp", "kViewMembers"),
    ("IZRVManager", "src/cmn/automation/managergrids.cpp", "kGridMembers"),
    ("IZRVManager", "src/cmn/automation/managerbase.cpp", "kSharedMembers"),
    ("IZRVManager", "src/cmn/automation/managerbase.cpp", "kOwnMembers"),
    ("IZRVLeague", "src/cmn/automation/leagueserver.cpp", "kLeagueMembers"),
    ("IZRVLeagueServer", "src/cmn/automation/leagueserver.cpp", "kServerMembers"),
    ("IZRVSchedLeagueCreate", "src/cmn/automation/leaguecreate.cpp", "kMembers"),
    ("IZRVSchedLeagueCreate", "src/cmn/automation/fantasypages.cpp", "kMembers"),
    ("IZRVExecutor", "src/cmn/automation/executorserver.cpp", "kExecutorMembers"),
    ("IZRVExecutorServer", "src/cmn/automation/executorserver.cpp", "kServerMembers"),
    ("IZRVSchedManager", "src/cmn/automation/seasontrades.cpp", "kTradeMembers"),
    ("IZRVEliteManager", "src/cmn/automation/managerbase.cpp", "kEliteMembers"),
    ("IZRVCreatePlayer", "src/cmn/automation/createplayer.cpp", "kMembers"),
    ("IZRVCreateTeam", "src/cmn/automation/createteam.cpp", "kMembers"),
    ("IZRVSettings", "src/cmn/automation/settingsobject.cpp", "kMembers"),
    ("IZRVGameData", "src/cmn/automation/gamedata.cpp", "kMembers"),
    ("IZRVAudio", "src/cmn/automation/audioobject.cpp", "kMembers"),
    ("IZRVControl", "src/cmn/automation/control.cpp", "kMembers"),
    ("IZRVProvider", "src/cmn/automation/provider.cpp", "kMembers"),
    ("IZRVDevice", "src/cmn/automation/deviceobject.cpp", "kMembers"),
]
PAGES = "tools/content/data/fe"
HEADING = "Members no page calls"


def members(path, table):
    text = open(path, encoding="utf-8").read()
    start = re.search(r"\b" + re.escape(table) + r"\[\]\s*=\s*\{", text)
    if not start:
        raise SystemExit(f"{path}: no member table {table}")
    body = text[start.end():text.index("};", start.end())]
    return re.findall(r'\{"(\w+)",', body)


def page_words(root):
    words = set()
    for folder, _, files in os.walk(os.path.join(root, PAGES)):
        for name in files:
            if name.endswith((".html", ".js")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    words.update(re.findall(r"\w+", f.read()))
    return words


def exceptions(root):
    """The `Interface.Member` names listed under the README's heading."""
    listed = set()
    inside = False
    for line in open(os.path.join(root, "README.md"), encoding="utf-8"):
        if line.startswith("#"):
            inside = HEADING in line
            continue
        if inside:
            listed.update(re.findall(r"`(\w+\.\w+)`", line))
    return listed


def check(root, objects=OBJECTS):
    words = page_words(root)
    listed = exceptions(root)
    faults = []
    for interface, source, table, *only in objects:
        for member in members(os.path.join(root, source), table):
            if only and member not in only[0]:
                continue
            name = f"{interface}.{member}"
            if member not in words and name not in listed:
                faults.append(f"{name}: no page calls it and the README does not say why")
            if member in words and name in listed:
                faults.append(f"{name}: a page calls it, yet the README lists it as not called")
    return faults


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
