# The version the command-line programs report with --version.
target_compile_definitions(kelvanor-scan PRIVATE KELVANOR_VERSION="${PROJECT_VERSION}")
if(KELVANOR_ENGINE_ONLY)
    return()
endif()
target_compile_definitions(kelvanor-setup PRIVATE KELVANOR_VERSION="${PROJECT_VERSION}")
