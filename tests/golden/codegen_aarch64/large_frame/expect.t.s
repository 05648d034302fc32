	.text
	.globl	fill
fill:
	movz	x11, #6816
	movk	x11, #6, lsl #16
	sub	sp, sp, x11
	movz	x11, #6808
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	str	x30, [x11]
	movz	x11, #6800
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	str	x29, [x11]
	movz	x11, #6816
	movk	x11, #6, lsl #16
	add	x29, sp, x11
	mov	x9, sp
	movz	x10, #6780
	movk	x10, #6, lsl #16
	add	x9, x9, x10
	movz	x11, #6784
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	str	x9, [x11]
	mov	x9, #7
	movz	x11, #6784
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	ldr	x10, [x11]
	str	w9, [x10]
	movz	x11, #6784
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	ldr	x10, [x11]
	ldrsw	x9, [x10]
	movz	x11, #6792
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	str	x9, [x11]
	movz	x11, #6792
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	ldr	x0, [x11]
	movz	x11, #6808
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	ldr	x30, [x11]
	movz	x11, #6800
	movk	x11, #6, lsl #16
	add	x11, sp, x11
	ldr	x29, [x11]
	movz	x11, #6816
	movk	x11, #6, lsl #16
	add	sp, sp, x11
	ret

	.section .note.GNU-stack,"",@progbits
