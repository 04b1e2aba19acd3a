# Installs the build into a fresh prefix and checks that the programs and manual pages land
# where users and packagers look for them. Run with -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
include(GNUInstallDirs)
foreach(file
        "${CMAKE_INSTALL_BINDIR}/clusterscore"
        "${CMAKE_INSTALL_BINDIR}/clusterscore-convert"
        "${CMAKE_INSTALL_BINDIR}/clusterscore-report"
        "${CMAKE_INSTALL_MANDIR}/man1/clusterscore.1"
        "${CMAKE_INSTALL_MANDIR}/man1/clusterscore-convert.1"
        "${CMAKE_INSTALL_MANDIR}/man1/clusterscore-report.1")
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
