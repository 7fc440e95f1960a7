#!/usr/bin/python3
# Dumps an XLSX workbook as JSON for the tests: sheet names in order and, per
# cell, its value, type, number format and whether its font is bold. Texts
# are read as a spreadsheet program reads them: "_xHHHH_" is the character
# U+HHHH (openpyxl leaves the escape as it stands).
import json
import re
import sys

import openpyxl

ESCAPE = re.compile("_x([0-9A-Fa-f]{4})_")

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
            elif isinstance(value, str):
                value = ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)
            cells[c.coordinate] = {
                "v": value,
                "t": c.data_type,
                "fmt": c.number_format,
                "bold": bool(c.font and c.font.b),
            }
    out["cells"][ws.title] = cells
    out.setdefault("widths", {})[ws.title] = {k: v.width for k, v in ws.column_dimensions.items() if v.width}
print(json.dumps(out))
