-- Counts its loads in the real globals (its own globals stay its own).
_G.loads = (_G.loads or 0) + 1
return {}
