#!/usr/bin/env python3
"""A batch killed outright, then resumed.

    kill_test.py WORDMARC [SEED]

Converts a few hundred documents with `wordmarc convert -j 2`, kills the run
with SIGKILL at a random moment (once a random share of the outputs left has
appeared), and again, resuming with --skip-existing each time; after every kill, each file under an output's name must be the
whole conversion of its input (the same bytes as a run that was not
killed), and anything else in the output tree a temporary file of the
killed run.  A last run with --skip-existing must then complete the batch:
it skips every output that was already there (and leaves it as it was),
converts the rest, and leaves no temporary file behind.  A few seconds in
all; SEED makes the moments repeatable (the default is random, and printed).
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KILLS = 5


def make_documents(wordmarc, work, count):
    """count inputs under work/in, from a handful of documents of various sizes."""
    sources = os.path.join(work, "sources")
    os.makedirs(sources)
    templates = []
    for i in range(6):
        text = "{format tabs 20 40; align . .}\n"
        text += ("Item{dtab}12{dtab}55.20\n{on}Prose{off} that goes on, "
                 "with a tab\tand more.\n") * (200 * (i + 1))
        source = os.path.join(sources, f"t{i}.wms")
        with open(source, "w") as f:
            f.write(text)
        document = os.path.join(sources, f"t{i}.wm")
        subprocess.run([wordmarc, "make", source, "-o", document], check=True)
        templates.append(document)
    inputs = os.path.join(work, "in")
    planned = {}
    for n in range(count):
        folder = os.path.join(inputs, f"d{n // 50}")
        os.makedirs(folder, exist_ok=True)
        name = os.path.join(folder, f"doc{n:04d}.wm")
        shutil.copyfile(templates[n % len(templates)], name)
        planned[os.path.relpath(name, inputs)] = templates[n % len(templates)]
    return inputs, planned


def count_entries(outputs):
    """How many outputs and temporaries the tree holds now."""
    return sum(len(names) for _, _, names in os.walk(outputs))


def check_tree(outputs, planned, expected, after):
    """The outputs present, each whole; the temporaries; problems."""
    present, temporaries, problems = {}, [], []
    wanted = {os.path.splitext(p)[0] + ".txt": t for p, t in planned.items()}
    for folder, _, names in os.walk(outputs):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, outputs)
            if ".wordmarc-tmp-" in name:
                temporaries.append(relative)
            elif relative in wanted:
                with open(path, "rb") as f:
                    if f.read() != expected[wanted[relative]]:
                        problems.append(f"{after}: {relative} is not the whole conversion")
                present[relative] = os.stat(path)
            else:
                problems.append(f"{after}: {relative} is neither an output nor a temporary")
    return present, temporaries, problems


def main():
    wordmarc = os.path.abspath(sys.argv[1])
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else random.randrange(1 << 30)
    print(f"seed {seed}")
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="wordmarc-kill-")
    try:
        inputs, planned = make_documents(wordmarc, work, 300)
        expected = {t: subprocess.run([wordmarc, "text", t], check=True,
                                      capture_output=True).stdout
                    for t in set(planned.values())}
        outputs = os.path.join(work, "out")

        def convert(out):
            return [wordmarc, "convert", "-t", "text", "-j", "2", "-o", out, inputs]

        command = convert(outputs)
        problems = []
        killed_with_work_left = 0
        for k in range(KILLS):
            done = count_entries(outputs)
            # A moment chosen by progress rather than by the clock, so that a
            # loaded machine cannot let the batch end before its kill: once a
            # random number of the outputs left to write has appeared.
            target = done + rng.randrange(1, max(2, len(planned) - done))
            run = subprocess.Popen(command + (["--skip-existing"] if k else []),
                                   stderr=subprocess.DEVNULL)
            while run.poll() is None and count_entries(outputs) < target:
                time.sleep(0.0005)
            run.send_signal(signal.SIGKILL)
            run.wait()
            present, temporaries, found = check_tree(outputs, planned, expected, f"kill {k + 1}")
            problems += found
            killed_with_work_left += len(present) < len(planned)
            print(f"kill {k + 1}: {len(present)} outputs whole, {len(temporaries)} temporaries")

        before, _, _ = check_tree(outputs, planned, expected, "before the rerun")
        report = os.path.join(work, "report.jsonl")
        rerun = subprocess.run(command + ["--skip-existing", "--report", report],
                               stderr=subprocess.DEVNULL)
        if rerun.returncode != 0:
            problems.append(f"the rerun exited with {rerun.returncode}")
        after, temporaries, found = check_tree(outputs, planned, expected, "after the rerun")
        problems += found
        if temporaries:
            problems.append(f"the rerun left {len(temporaries)} temporaries, e.g. {temporaries[0]}")
        if len(after) != len(planned):
            problems.append(f"{len(planned) - len(after)} outputs missing after the rerun")
        with open(report) as f:
            entries = [json.loads(line) for line in f]
        for entry in entries:
            output = os.path.relpath(entry["output"], outputs)
            if output in before:
                if entry["status"] != "skipped":
                    problems.append(f"{output} existed but was {entry['status']} again")
                elif os.stat(os.path.join(outputs, output)).st_ino != before[output].st_ino:
                    problems.append(f"{output} existed but was written again")
            elif entry["status"] != "converted":
                problems.append(f"{output}: {entry['status']} in the rerun")
        print(f"rerun: {len(before)} skipped, {len(planned) - len(before)} converted; "
              f"{killed_with_work_left} of {KILLS} kills came with work left")
        if killed_with_work_left == 0:
            problems.append("no kill came before the batch was done: nothing was tested")
        for problem in problems[:20]:
            print("FAIL:", problem)
        return 1 if problems else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
