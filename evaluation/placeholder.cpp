// Filled in by the subsystem.
