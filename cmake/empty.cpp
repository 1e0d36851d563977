// Placeholder translation unit for a folder that has only headers so far.
