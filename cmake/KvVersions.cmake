# The one place of the versions: each deliverable's file and product version, which its version
# information (kv_version_info) and the package read. The package takes Webhelm's file version.
set(KV_WEBHELM_FILE_VERSION 7.5.0.10)
set(KV_WEBHELM_PRODUCT_VERSION 7.5.0.0)
set(KV_HELMVIEW_FILE_VERSION 7.5.0.8)
set(KV_HELMVIEW_PRODUCT_VERSION 7.5.0.0)
set(KV_AUDIOMIX_FILE_VERSION 7.2.0.14)
set(KV_AUDIOMIX_PRODUCT_VERSION 7.2.0.0)

# "a.b" of a product version "a.b.c.d", as the version strings show it.
function(kv_short_version version out)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" short "${version}")
  set(${out} "${short}" PARENT_SCOPE)
endfunction()
