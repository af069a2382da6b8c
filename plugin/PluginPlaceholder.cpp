// Replaced by the plug-in entry points.
