#!/usr/bin/env python3
"""Runs the README's pipeline steps as the shell would run them, and MultiQC on their output.

    pipeline_commands.py PROGRAMS_DIR SOURCE_ROOT WORK_DIR

Takes, from the README's "Pipelines" section, the list of runs, the commands of the Snakemake
rules (their shell strings, with {input.X} and {output.X} filled in as Snakemake fills them)
and the scripts of the Nextflow processes (with ${X} given as the staged files' names, as
Nextflow gives them), and runs each with bash in a folder of its own holding the example files
(tests/fixtures/convert), the built programs first on PATH. Each step must succeed; the report
must say nothing on standard error (-q, and the example files call for no warning); its table
(-o) must be the one that the same call prints on standard output without -q and -o; and
MultiQC's parsed data (multiqc_data/multiqc_clusterscore_report_table.txt) and its page must
show the table's section with every run and the same figures, for the tsv form (Snakemake's)
and the JSON form (Nextflow's). Exits 77 (skipped) where multiqc is missing, unless
CLUSTERSCORE_REQUIRE_MULTIQC is set (as CI sets it): then that is a failure.
"""
import math
import os
import re
import shutil
import subprocess
import sys

MISSING = 1 if os.environ.get("CLUSTERSCORE_REQUIRE_MULTIQC") else 77
EXAMPLES = ["truth.tsv", "run.clstr", "run.uc", "clu.tsv"]
SECTION_TABLE = "multiqc_data/multiqc_clusterscore_report_table.txt"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def pipelines_section(readme):
    start = readme.index("\n## Pipelines\n")
    end = readme.index("\n## ", start + 1)
    return readme[start:end]


def code_block(section, language, containing):
    for match in re.finditer(r"```" + language + r"\n(.*?)```", section, re.S):
        if containing in match.group(1):
            return match.group(1)
    fail(f"no ```{language} block holding {containing!r} in the README's Pipelines section")


def snakemake_shell(block, rule, files):
    """The shell command of `rule`: its strings joined, as Python joins them, filled in."""
    body = re.search(r"rule " + rule + r":\n(.*?)(?=\nrule |\Z)", block, re.S).group(1)
    strings = re.search(r"shell:\n((?:\s*\".*\"\n)+)", body).group(1)
    command = "".join(re.findall(r"\"(.*)\"", strings))
    return re.sub(r"\{(input|output)\.(\w+)\}", lambda m: files[m.group(2)], command)


def nextflow_script(block, process, files):
    """The script of `process`, its ${X} filled in with the staged files' names."""
    body = re.search(r"process " + process + r" \{\n(.*?)\n\}", block, re.S).group(1)
    script = re.search(r'"""\n(.*?)"""', body, re.S).group(1)
    return re.sub(r"\$\{(\w+)\}", lambda m: files[m.group(1)], script)


def run(command, folder, env):
    print(f"$ (cd {folder} && {command.strip()})")
    done = subprocess.run(["/bin/bash", "-euo", "pipefail", "-c", command], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        fail(f"exit status {done.returncode}\n{done.stdout}{done.stderr}")
    return done


def rows_of(tsv):
    """A tsv table's rows by their first cell, each a dict by the header's names."""
    lines = [line.split("\t") for line in tsv.splitlines() if line and not line.startswith("#")]
    header = lines[0]
    return {row[0]: dict(zip(header[1:], row[1:])) for row in lines[1:]}


def same_figures(shown, table):
    """Whether MultiQC's figures of a run are the table's (a count "10" as 10.0, say)."""
    for column, text in table.items():
        value, expected = float(shown[column]), float(text)
        if not (math.isclose(value, expected, rel_tol=1e-5) or
                (math.isnan(value) and math.isnan(expected))):
            return False
    return True


def check_step(folder, report, env, runs, multiqc_commands, table_path):
    """The report's step in `folder`, then MultiQC's, against the table that `runs` make."""
    done = run(report, folder, env)
    if done.stderr:
        fail("-q left this on standard error:\n" + done.stderr)
    with open(os.path.join(folder, table_path)) as f:
        table = f.read()
    printed = run("clusterscore-report truth:truth.tsv " + " ".join(runs), folder, env).stdout
    if table != printed:
        fail(f"-o wrote\n{table}\nbut the call prints\n{printed}")
    for command, out in multiqc_commands:
        run(command, folder, env)
    with open(os.path.join(folder, out, SECTION_TABLE)) as f:
        shown = rows_of(f.read())
    expected = rows_of(table)
    if sorted(shown) != sorted(expected):
        fail(f"MultiQC shows the runs {sorted(shown)}, not {sorted(expected)}")
    for name, figures in expected.items():
        if not same_figures(shown[name], figures):
            fail(f"MultiQC shows {name} as {shown[name]}, the table as {figures}")
    with open(os.path.join(folder, out, "multiqc_report.html")) as f:
        page = f.read()
    for words in ["Clustering scores", "the harmonic mean of sensitivity and precision",
                  *expected]:
        if words not in page:
            fail(f"MultiQC's page does not show {words!r}")


def main():
    programs, source, work = (os.path.abspath(arg) for arg in sys.argv[1:4])
    if shutil.which("multiqc") is None:
        print("multiqc is not installed (Debian: apt-get install multiqc)")
        sys.exit(MISSING)
    with open(os.path.join(source, "README.md")) as f:
        section = pipelines_section(f.read())
    runs_list = code_block(section, "text", "# runs.txt")
    runs = [line.strip() for line in runs_list.splitlines()
            if line.strip() and not line.strip().startswith("#")]
    env = dict(os.environ, PATH=programs + os.pathsep + os.environ["PATH"])

    shutil.rmtree(work, ignore_errors=True)
    snake, nextflow = os.path.join(work, "snakemake"), os.path.join(work, "nextflow")
    for folder in (snake, nextflow):
        os.makedirs(folder)
        for name in EXAMPLES:
            shutil.copy(os.path.join(source, "tests/fixtures/convert", name), folder)
        with open(os.path.join(folder, "runs.txt"), "w") as f:
            f.write(runs_list)

    # Snakemake makes the folders of a rule's outputs before it runs the rule.
    rules = code_block(section, "python", "rule clusterscore_report:")
    os.makedirs(os.path.join(snake, "results"))
    files = {"truth": "truth.tsv", "runs": "runs.txt", "table": "results/scores.tsv",
             "mqc": "results/clusterscore_mqc.tsv"}
    report = snakemake_shell(rules, "clusterscore_report", files)
    if "_mqc.tsv" not in report:
        fail("the Snakemake rule writes no _mqc.tsv: " + report)
    check_step(snake, report, env, runs, [(snakemake_shell(rules, "multiqc", files), "qc")],
               "results/scores.tsv")

    processes = code_block(section, "groovy", "process CLUSTERSCORE_REPORT")
    report = nextflow_script(processes, "CLUSTERSCORE_REPORT",
                             {"truth": "truth.tsv", "list": "runs.txt"})
    if "_mqc.json" not in report:
        fail("the Nextflow process writes no _mqc.json: " + report)
    # MULTIQC's task folder holds what it is given, staged.
    staged = os.path.join(nextflow, "multiqc_task")
    os.makedirs(staged)
    multiqc = nextflow_script(processes, "MULTIQC", {})
    check_step(nextflow,
               report + "cp clusterscore_mqc.json multiqc_task/\n", env, runs,
               [(f"cd multiqc_task && {multiqc}", "multiqc_task")], "scores.tsv")
    print("ok: the Snakemake rules and the Nextflow processes ran, and MultiQC shows every run")


if __name__ == "__main__":
    main()
