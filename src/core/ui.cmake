# Windows of the core subsystem and the ZRKELVA program.
