# Windows of the scan subsystem: the Scan Now window.
