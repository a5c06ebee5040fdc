// Placeholder unit for a subsystem archive that has no sources yet.
