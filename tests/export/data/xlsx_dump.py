#!/usr/bin/python3
# Dumps an XLSX workbook as JSON for the tests: sheet names in order and, per
# cell, its value, type, number format and whether its font is bold.
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": [], "cells": {}}
for ws in book.worksheets:
    out["sheets"].append(ws.title)
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            value = c.value
            if hasattr(value, "isoformat"):
                value = value.isoformat()
            cells[c.coordinate] = {
                "v": value,
                "t": c.data_type,
                "fmt": c.number_format,
                "bold": bool(c.font and c.font.b),
            }
    out["cells"][ws.title] = cells
    out.setdefault("widths", {})[ws.title] = {k: v.width for k, v in ws.column_dimensions.items() if v.width}
print(json.dumps(out))
