# Reads a workbook with python's own zip and XML parsers and prints what a test checks, as JSON.
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
archive = zipfile.ZipFile(sys.argv[1])
out = {"entries": archive.namelist(), "sheets": []}
workbook = ET.fromstring(archive.read("xl/workbook.xml"))
out["definedNames"] = [d.text for d in workbook.iter(MAIN + "definedName")]
names = [s.get("name") for s in workbook.iter(MAIN + "sheet")]
for index, name in enumerate(names, start=1):
    root = ET.fromstring(archive.read("xl/worksheets/sheet%d.xml" % index))
    cells = {}
    for c in root.iter(MAIN + "c"):
        t = c.find(MAIN + "is/" + MAIN + "t")
        v = c.find(MAIN + "v")
        cells[c.get("r")] = [c.get("s"), t.text if t is not None else (v.text if v is not None else None)]
    pane = root.find(MAIN + "sheetViews/" + MAIN + "sheetView/" + MAIN + "pane")
    out["sheets"].append({
        "name": name,
        "dimension": root.find(MAIN + "dimension").get("ref"),
        "pane": [pane.get("ySplit"), pane.get("topLeftCell"), pane.get("state")],
        "autoFilter": root.find(MAIN + "autoFilter").get("ref"),
        "orientation": root.find(MAIN + "pageSetup").get("orientation"),
        "widths": [c.get("width") for c in root.iter(MAIN + "col")],
        "drawing": root.find(MAIN + "drawing") is not None,
        "cells": cells,
    })
for entry in archive.namelist():
    if entry.endswith(".xml") or entry.endswith(".rels"):
        ET.fromstring(archive.read(entry))
print(json.dumps(out))
