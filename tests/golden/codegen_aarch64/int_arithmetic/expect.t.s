	.text
	.globl	add
add:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	ldrsw	x9, [sp, #0]
	str	x9, [sp, #16]
	ldrsw	x9, [sp, #8]
	str	x9, [sp, #24]
	ldr	x9, [sp, #16]
	ldr	x10, [sp, #24]
	add	w9, w9, w10
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	addl
addl:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	ldr	x9, [sp, #0]
	str	x9, [sp, #16]
	ldr	x9, [sp, #8]
	str	x9, [sp, #24]
	ldr	x9, [sp, #16]
	ldr	x10, [sp, #24]
	add	x9, x9, x10
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	quot
quot:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	ldrsw	x9, [sp, #0]
	str	x9, [sp, #16]
	ldrsw	x9, [sp, #8]
	str	x9, [sp, #24]
	ldr	x9, [sp, #16]
	ldr	x10, [sp, #24]
	sdiv	w9, w9, w10
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	quotl
quotl:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	ldr	x9, [sp, #0]
	str	x9, [sp, #16]
	ldr	x9, [sp, #8]
	str	x9, [sp, #24]
	ldr	x9, [sp, #16]
	ldr	x10, [sp, #24]
	sdiv	x9, x9, x10
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	rem
rem:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	ldrsw	x9, [sp, #0]
	str	x9, [sp, #16]
	ldrsw	x9, [sp, #8]
	str	x9, [sp, #24]
	ldr	x9, [sp, #16]
	ldr	x10, [sp, #24]
	sdiv	w11, w9, w10
	msub	w9, w11, w10, w9
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	reml
reml:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	ldr	x9, [sp, #0]
	str	x9, [sp, #16]
	ldr	x9, [sp, #8]
	str	x9, [sp, #24]
	ldr	x9, [sp, #16]
	ldr	x10, [sp, #24]
	sdiv	x11, x9, x10
	msub	x9, x11, x10, x9
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	less
less:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	ldrsw	x9, [sp, #0]
	str	x9, [sp, #16]
	ldrsw	x9, [sp, #8]
	str	x9, [sp, #24]
	ldr	x9, [sp, #16]
	ldr	x10, [sp, #24]
	cmp	w9, w10
	cset	x9, lt
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	lessl
lessl:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	x0, [sp, #0]
	str	x1, [sp, #8]
	ldr	x9, [sp, #0]
	str	x9, [sp, #16]
	ldr	x9, [sp, #8]
	str	x9, [sp, #24]
	ldr	x9, [sp, #16]
	ldr	x10, [sp, #24]
	cmp	x9, x10
	cset	x9, lt
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.globl	lessd
lessd:
	sub	sp, sp, #64
	str	x30, [sp, #56]
	str	x29, [sp, #48]
	add	x29, sp, #64
	str	d0, [sp, #0]
	str	d1, [sp, #8]
	ldr	d16, [sp, #0]
	str	d16, [sp, #16]
	ldr	d16, [sp, #8]
	str	d16, [sp, #24]
	ldr	d16, [sp, #16]
	ldr	d17, [sp, #24]
	fcmp	d16, d17
	cset	x9, mi
	str	x9, [sp, #32]
	ldr	x0, [sp, #32]
	ldr	x30, [sp, #56]
	ldr	x29, [sp, #48]
	add	sp, sp, #64
	ret

	.section .note.GNU-stack,"",@progbits
