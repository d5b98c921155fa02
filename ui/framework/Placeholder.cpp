// Replaced by the framework layer.
