	.text
	.globl	add_int
add_int:
	addi	sp, sp, -64
	sd	ra, 56(sp)
	sd	s0, 48(sp)
	addi	s0, sp, 64
	sd	a0, -24(s0)
	sd	a1, -32(s0)
	lw	t0, -24(s0)
	sd	t0, -40(s0)
	lw	t0, -32(s0)
	sd	t0, -48(s0)
	ld	t0, -40(s0)
	ld	t1, -48(s0)
	addw	t0, t0, t1
	sd	t0, -56(s0)
	ld	a0, -56(s0)
	sext.w	a0, a0
	ld	ra, 56(sp)
	ld	s0, 48(sp)
	addi	sp, sp, 64
	ret
.Ladd_int.post_goto0:
	li	a0, 0
	ld	ra, 56(sp)
	ld	s0, 48(sp)
	addi	sp, sp, 64
	ret

	.globl	add_long
add_long:
	addi	sp, sp, -64
	sd	ra, 56(sp)
	sd	s0, 48(sp)
	addi	s0, sp, 64
	sd	a0, -24(s0)
	sd	a1, -32(s0)
	ld	t0, -24(s0)
	sd	t0, -40(s0)
	ld	t0, -32(s0)
	sd	t0, -48(s0)
	ld	t0, -40(s0)
	ld	t1, -48(s0)
	add	t0, t0, t1
	sd	t0, -56(s0)
	ld	a0, -56(s0)
	ld	ra, 56(sp)
	ld	s0, 48(sp)
	addi	sp, sp, 64
	ret
.Ladd_long.post_goto1:
	li	a0, 0
	ld	ra, 56(sp)
	ld	s0, 48(sp)
	addi	sp, sp, 64
	ret

	.globl	le
le:
	addi	sp, sp, -64
	sd	ra, 56(sp)
	sd	s0, 48(sp)
	addi	s0, sp, 64
	sd	a0, -24(s0)
	sd	a1, -32(s0)
	lw	t0, -24(s0)
	sd	t0, -40(s0)
	lw	t0, -32(s0)
	sd	t0, -48(s0)
	ld	t0, -40(s0)
	ld	t1, -48(s0)
	sext.w	t0, t0
	sext.w	t1, t1
	slt	t0, t1, t0
	xori	t0, t0, 1
	sd	t0, -56(s0)
	ld	a0, -56(s0)
	sext.w	a0, a0
	ld	ra, 56(sp)
	ld	s0, 48(sp)
	addi	sp, sp, 64
	ret
.Lle.post_goto2:
	li	a0, 0
	ld	ra, 56(sp)
	ld	s0, 48(sp)
	addi	sp, sp, 64
	ret

	.globl	gt
gt:
	addi	sp, sp, -64
	sd	ra, 56(sp)
	sd	s0, 48(sp)
	addi	s0, sp, 64
	fsd	fa0, -24(s0)
	fsd	fa1, -32(s0)
	fld	ft0, -24(s0)
	fsd	ft0, -40(s0)
	fld	ft0, -32(s0)
	fsd	ft0, -48(s0)
	fld	ft0, -40(s0)
	fld	ft1, -48(s0)
	flt.d	t0, ft1, ft0
	sd	t0, -56(s0)
	ld	a0, -56(s0)
	sext.w	a0, a0
	ld	ra, 56(sp)
	ld	s0, 48(sp)
	addi	sp, sp, 64
	ret
.Lgt.post_goto3:
	li	a0, 0
	ld	ra, 56(sp)
	ld	s0, 48(sp)
	addi	sp, sp, 64
	ret

	.globl	widen
widen:
	addi	sp, sp, -48
	sd	ra, 40(sp)
	sd	s0, 32(sp)
	addi	s0, sp, 48
	sd	a0, -24(s0)
	lbu	t0, -24(s0)
	sd	t0, -32(s0)
	ld	t0, -32(s0)
	slli	t0, t0, 56
	srai	t0, t0, 56
	sd	t0, -40(s0)
	ld	a0, -40(s0)
	ld	ra, 40(sp)
	ld	s0, 32(sp)
	addi	sp, sp, 48
	ret
.Lwiden.post_goto4:
	li	a0, 0
	ld	ra, 40(sp)
	ld	s0, 32(sp)
	addi	sp, sp, 48
	ret

	.section .note.GNU-stack,"",@progbits
