# The Debian package: `cpack -G DEB` in the build folder packs what `cmake --install` installs
# (the three programs, their manual pages, the README and the copyright under
# /usr/share/doc/clusterscore) into clusterscore_VERSION_ARCH.deb, VERSION the project's. Its
# dependencies are dpkg-shlibdeps' reading of the programs (Debian: dpkg-dev, file), never
# written here. -DCPACK_DEBIAN_PACKAGE_MAINTAINER="NAME <MAIL>" names whoever ships it.
set(CPACK_PACKAGE_NAME clusterscore)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "score a clustering of sequencing reads against a reference")
set(CPACK_PACKAGE_DESCRIPTION
    "clusterscore compares a clustering of sequencing reads with a reference clustering of the
same reads: sensitivity, precision and F-measure (clusterscore), the outputs of clustering
tools and truth tables turned into cluster files (clusterscore-convert), and one table of
scores and clustering metrics (ARI, V-measure, NMI, AMI, FMI) for many runs against one
reference, with per-cluster tables and a report page (clusterscore-report).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER
        "clusterscore maintainers <maintainers@clusterscore.invalid>")
endif()
include(CPack)
