# Read by ctest. Each entry's time-out: four times its slowest run measured
# on two cores (taskset -c 0,1) beside a second suite, under loads of 13 to
# 29 (70 runs), rounded up to a multiple of 30 s and at least 60 s;
# wine_start also makes the Wine prefix on a build's first run. A hang (a
# handle left open, a child that never ends) then fails in minutes instead
# of the preset's 900 s. Each line's comment is the slowest run.
foreach(entry_and_seconds
    # The persistent wineserver; the first start also makes the prefix.
    wine_start:180                       # 4.4 s
    wine_stop:60                         # 0.8 s
    deliverables_reproducible:60         # 0.7 s
    deliverables_notice:60               # 0.2 s
    deliverables_checksums:60            # 0.1 s
    # Unit tests under Wine.
    core_test:60                         # 0.4 s
    util_test:60                         # 9.8 s
    native_file_test:60                  # 0.3 s
    launcher_test:390                    # 95 s
    command_line_test:60                 # 4.5 s
    launcher_resources_test:60           # 0.2 s
    nativeplatform_test:60               # 4.2 s
    nativeplatform_runtime_call:60       # 0.1 s
    launcher_image_test:60               # 0.1 s
    # The hardening of the shipped files.
    deliverables_hardened:60             # 0.2 s
    launcher_size:60                     # 0.3 s
    cet_mark_host_test:60                # 0.01 s
    stack_guard_test:60                  # 0.4 s
    # The maker, on both hosts.
    launcher_maker_host_test:60          # 3.0 s
    core_host_test:60                    # 0.1 s
    launcher_maker_test:240              # 24 s; about twice since every write is
                                         # also round-tripped through show --json
    maker_test:60                        # 0.2 s
    maker_host_test:60                   # 0.02 s
    source_commit_host_test:60           # 0.2 s
    # Process-level tests.
    e2e_support_test:60                  # 8.0 s
    child_argv_test:360                  # 83 s
    java_e2e_test:90                     # 18 s
    java_classpath_host_test:60          # 0.9 s
    signed_copies_host_test:60           # 7.9 s
    static_maker_host_test:60            # 0.1 s
    launcher_e2e_test:150                # 37 s
    lifetime_e2e_test:60                 # 1 s
    script_launchers_e2e_test:90         # 15 s
    script_launchers_e2e_test_ru_RU:60   # 0.6 s
    script_launchers_e2e_test_ja_JP:60   # 0.6 s
    trace_e2e_test:60                    # 4.7 s
    # Host tests of the scripts.
    install_deps_host_test:60            # 3.4 s
    utf8_locale_host_test:60             # 0.2 s
    wineserver_host_test:60              # 1.6 s
    wine_test_run_host_test:60           # 0.1 s
    )
  string(REPLACE ":" ";" pair ${entry_and_seconds})
  list(GET pair 0 entry)
  list(GET pair 1 seconds)
  set_tests_properties(${entry} PROPERTIES TIMEOUT ${seconds})
endforeach()
