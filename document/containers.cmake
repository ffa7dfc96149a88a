# Containers and modules with programs: the sub-patch module that owns
# child objects and builds the engine graph from them, the per-program base
# of containers, and the container's own settings as parameters.
target_sources(kv_doc_modules
  PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/container.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cug_with_patches.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parameter_cug_xtra.cpp)
# Program and bank files and the state chunk are read and written through
# the byte formats of kv_doc_formats.
target_link_libraries(kv_doc_modules PUBLIC kv_doc_formats)
