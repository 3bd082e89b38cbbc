# The scene part calls the device, effects and targets of the rest of the
# renderer, which calls back into it: the two static libraries resolve each
# other on the link line.
target_link_libraries(${target} PUBLIC qv_render qv_platform_gfx)
