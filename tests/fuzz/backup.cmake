ost_fuzzer(fuzz_backups_conf SOURCES fuzz_backups_conf.cpp
           ${PROJECT_SOURCE_DIR}/install/backup/backup_tree.cpp
           ${PROJECT_SOURCE_DIR}/install/backup/backup_ops.cpp
           ${PROJECT_SOURCE_DIR}/install/backup/replace_file.cpp
           ${PROJECT_SOURCE_DIR}/conf/file_writer.cpp
           ${PROJECT_SOURCE_DIR}/conf/file_system_calls.cpp)
