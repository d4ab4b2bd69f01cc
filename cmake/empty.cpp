// Placeholder for a folder group that has no code yet.
