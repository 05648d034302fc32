	.text
	.globl	fill
fill:
	mov	x11, #400032
	sub	sp, sp, x11
	mov	x11, #400024
	add	x11, sp, x11
	str	x30, [x11]
	mov	x11, #400016
	add	x11, sp, x11
	str	x29, [x11]
	mov	x11, #400032
	add	x29, sp, x11
	mov	x9, sp
	mov	x10, #399996
	add	x9, x9, x10
	mov	x11, #400000
	add	x11, sp, x11
	str	x9, [x11]
	mov	x9, #7
	mov	x11, #400000
	add	x11, sp, x11
	ldr	x10, [x11]
	str	w9, [x10]
	mov	x11, #400000
	add	x11, sp, x11
	ldr	x10, [x11]
	ldrsw	x9, [x10]
	mov	x11, #400008
	add	x11, sp, x11
	str	x9, [x11]
	mov	x11, #400008
	add	x11, sp, x11
	ldr	x0, [x11]
	mov	x11, #400024
	add	x11, sp, x11
	ldr	x30, [x11]
	mov	x11, #400016
	add	x11, sp, x11
	ldr	x29, [x11]
	mov	x11, #400032
	add	sp, sp, x11
	ret

