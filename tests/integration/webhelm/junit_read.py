#!/usr/bin/env python3
"""Reads a JUnit XML report with junitparser, as CI tools read it, and prints what it found as
JSON: the suites with their counts, and each case with its time, result and output."""
import json
import sys

from junitparser import Failure, JUnitXml, Skipped


def main():
    xml = JUnitXml.fromfile(sys.argv[1])
    suites = []
    for suite in xml:
        cases = []
        for case in suite:
            result = "passed"
            message = text = ""
            for r in case.result:
                if isinstance(r, Failure):
                    result, message, text = "failure", r.message or "", r.text or ""
                elif isinstance(r, Skipped):
                    result, message = "skipped", r.message or ""
            cases.append({"name": case.name, "classname": case.classname, "time": case.time,
                          "result": result, "message": message, "text": text,
                          "system_out": case.system_out or ""})
        suites.append({"name": suite.name, "tests": suite.tests, "failures": suite.failures,
                       "skipped": suite.skipped, "time": suite.time, "cases": cases})
    json.dump(suites, sys.stdout)


main()
