// Replaced by the resources.
