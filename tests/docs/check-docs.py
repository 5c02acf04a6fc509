#!/usr/bin/env python3
"""Checks that the README and the user guide hold together.

usage: check-docs.py SOURCE_DIR QUILLON_TAG

The README starts with the two set-up commands, exactly, and has its sections in order; every
file that the README, the guide and CONTRIBUTING.md link to or show exists; every option that
their quillon-tag examples use is one that quillon-tag --help names.
"""
import os
import re
import subprocess
import sys

source, quillon_tag = sys.argv[1:3]
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def read(name):
    with open(os.path.join(source, name), encoding="utf-8") as f:
        return f.read()


readme = read("README.md")
guide = read("docs/guide.md")
contributing = read("CONTRIBUTING.md")

# The two set-up commands come first, before any section, as the only code there.
setup = ["bash tools/run.sh       # install what is missing, build, and start Quillon",
         "bash tools/test.sh      # install what is missing, build, and run the whole test suite"]
before_sections = readme.split("\n## ", 1)[0]
blocks = re.findall(r"^```\w*\n(.*?)^```", before_sections, re.M | re.S)
check([b.strip() for b in blocks] == setup,
      f"the README does not start with the two set-up commands: {blocks}")

sections = re.findall(r"^## (.+)$", readme, re.M)
wanted = ["Install", "First steps in the window", "Tagging many files", "The command line",
          "Safety", "More"]
check(sections == wanted, f"the README's sections are {sections}, not {wanted}")

for name, text, folder in (("README.md", readme, ""), ("docs/guide.md", guide, "docs"),
                           ("CONTRIBUTING.md", contributing, "")):
    for target in re.findall(r"\]\(([^)#\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        check(os.path.exists(os.path.join(source, folder, target)),
              f"{name} links to {target}, which does not exist")

# Every option of the tools' examples in the README's and the guide's code blocks.
help_text = subprocess.run([quillon_tag, "--help"], capture_output=True, text=True).stdout
known = set(re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", help_text))
check("--from-name" in known, f"options read from quillon-tag --help: {sorted(known)}")
examples = 0
for name, text in (("README.md", readme), ("docs/guide.md", guide)):
    for block in re.findall(r"^```\w*\n(.*?)^```", text, re.M | re.S):
        for command in re.split(r"(?<!\\)\n", block):
            command = command.replace("\\\n", " ")
            if not command.strip().startswith("quillon-tag "):
                continue
            examples += 1
            # Options only, not what quoted values hold.
            words = re.sub(r"'[^']*'", "''", command).split()
            for word in words:
                option = word.split("=", 1)[0]
                if option.startswith("-") and option not in ("--", "-"):
                    check(option in known, f"{name}: quillon-tag has no option {option}: {command}")
check(examples >= 5, f"only {examples} quillon-tag examples found")

sys.exit(1 if failures else 0)
