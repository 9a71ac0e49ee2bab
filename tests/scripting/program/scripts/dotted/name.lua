return "dotted/name"
