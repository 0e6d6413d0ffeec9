# Read by ctest. Each entry's time-out: four times its slowest run measured
# on two cores (taskset -c 0,1) beside a second suite, under a load of 15 to
# 20, rounded up to a multiple of 30 s and at least 60 s; wine_start makes
# the Wine prefix on a build's first run. A hang (a handle left open, a child
# that never ends) then fails in minutes instead of the preset's 900 s.
# The slowest run is in each line's comment.
foreach(entry_and_seconds
    # The persistent wineserver; the first start also makes the prefix.
    wine_start:180                       # 2.2 s
    wine_stop:60                         # 0.8 s
    deliverables_reproducible:60         # 0.4 s
    # Unit tests under Wine.
    core_test:60                         # 0.4 s
    util_test:60                         # 5.6 s
    native_file_test:60                  # 0.2 s
    launcher_test:390                    # 95 s
    command_line_test:60                 # 2.2 s
    launcher_resources_test:60           # 0.1 s
    nativeplatform_test:60               # 3.6 s
    # The maker, on both hosts.
    launcher_maker_host_test:60          # 3.0 s
    core_host_test:60                    # 0.1 s
    launcher_maker_test:90               # 17 s
    # Process-level tests.
    e2e_support_test:60                  # 5.6 s
    child_argv_test:330                  # 77 s
    java_e2e_test:60                     # 11 s
    java_classpath_host_test:60          # 0.8 s
    signed_copies_host_test:60           # 4.8 s
    launcher_e2e_test:120                # 27 s
    script_launchers_e2e_test:60         # 11 s
    script_launchers_e2e_test_ru_RU:60   # 0.4 s
    script_launchers_e2e_test_ja_JP:60   # 0.3 s
    # Host tests of the scripts.
    utf8_locale_host_test:60             # 0.2 s
    wineserver_host_test:60              # 1.2 s
    )
  string(REPLACE ":" ";" pair ${entry_and_seconds})
  list(GET pair 0 entry)
  list(GET pair 1 seconds)
  set_tests_properties(${entry} PROPERTIES TIMEOUT ${seconds})
endforeach()
